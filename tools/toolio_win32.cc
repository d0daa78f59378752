// The tools' platform parts on Windows: _isatty; standard input and output
// switched to binary mode so that data goes out byte for byte (no "\n"
// turned into "\r\n"); CreateFileA for an input's error and a file's
// identity (its volume and file id).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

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

int OpenForReadingError(const std::string& native) {
  // The sharing the C library's own open asks for: a bot holding the file
  // (it shares nothing) fails it with a sharing violation.
  HANDLE h = CreateFileA(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(h);
  return 0;
}

bool FileIdentity(const std::string& native, std::uint64_t* device, std::uint64_t* file) {
  // No access asked for, every sharing mode: even a file the bot holds can
  // be identified.
  HANDLE h = CreateFileA(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != FALSE;
  CloseHandle(h);
  if (!ok) return false;
  *device = info.dwVolumeSerialNumber;
  *file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

int GiveUsersDefaultAccess(const std::string&) { return 0; }
