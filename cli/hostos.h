// What the command-line host needs of the operating system beyond loading
// the library (dynlib.h) and the files it reads through the library's port:
// its arguments as UTF-8, text to a console. Implemented in hostos_posix.cc
// and hostos_win32.cc.
#ifndef NICKSYS_CLI_HOSTOS_H_
#define NICKSYS_CLI_HOSTOS_H_

#include <filesystem>
#include <string>
#include <vector>

// The program's arguments as UTF-8: on Windows read again from the wide
// command line (the narrow `argv` has lost every character outside the
// ANSI code page), elsewhere `argv` as it came.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The running program's own file (found through PATH or not), or
// `argv0` when the system cannot say.
std::filesystem::path ProgramPath(const std::string& argv0);

// Makes UTF-8 text written to std::cout and std::cerr show correctly where
// either is a Windows console, whatever its code page, and text typed into
// a console arrive in std::cin as UTF-8, as from a UTF-8 terminal
// elsewhere; files and pipes pass their bytes unchanged.
void UseUtf8Console();

// True when standard input is a terminal (a person typing, no script).
bool StdinIsTerminal();
// The keys that end typed input on this platform, for the hint.
extern const char* const kEndOfInputKeys;

// `text` (UTF-8) as a path, and a path as UTF-8: on Windows the narrow
// forms of std::filesystem are the ANSI code page's.
inline std::filesystem::path Utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

#endif  // NICKSYS_CLI_HOSTOS_H_
