// The terminal on Windows: _isatty, and standard input and output switched to
// binary mode so that data goes out byte for byte (no "\n" turned into "\r\n").
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "tools/toolio.h"

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void SetBinaryStdout() {
  fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void SetBinaryStdin() { _setmode(_fileno(stdin), _O_BINARY); }
