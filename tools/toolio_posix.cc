// The terminal on POSIX: isatty(3); standard streams need no binary mode.
#include <unistd.h>

#include "tools/toolio.h"

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetBinaryStdout() {}

void SetBinaryStdin() {}
