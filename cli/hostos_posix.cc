// The host's system calls on POSIX: arguments and the terminal as they
// come.
#include <unistd.h>

#include <vector>

#include "cli/hostos.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path ProgramPath(const std::string& argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(argv0) : self;
}

void UseUtf8Console() {}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

const char* const kEndOfInputKeys = "Ctrl-D";
