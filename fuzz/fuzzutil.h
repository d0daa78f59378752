// Shared pieces of the fuzz targets: a scratch directory to run in (its
// files in memory behind the test seam, or on a memory file system where
// there is one, so that the flush of every save costs nothing), and the
// libFuzzer entry point's signature.
#ifndef NICKSYS_FUZZ_FUZZUTIL_H_
#define NICKSYS_FUZZ_FUZZUTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// This process's scratch directory (absolute), made on first use with the
// database folder gorlix/stat inside; CleanScratch empties that folder.
const std::string& ScratchDir();
void CleanScratch();

// From here on the library's files live in memory, behind the test build
// of the platform seam: no system call per open, write or flush, so a
// target runs many times faster. The files of ScratchDir() are then the
// files in memory; the tools, which read and write files by themselves,
// need the real directory and do not call it.
void UseMemoryFiles();

// Whole content of a file of the scratch directory, "" when missing; and
// writing one.
std::string ReadWholeFile(const char* path);
void WriteWholeFile(const char* path, const std::uint8_t* data, std::size_t size);

// Stops the process with a message: the fuzzer reports it as a crash.
[[noreturn]] void FuzzFail(const char* what);

// Fails unless every line of an operator tool's `messages` is short (a
// repeated text is shown by its start and length) and holds no control
// character, C0, DEL or C1 (U+0080 to U+009F), however hostile the input.
void CheckToolMessages(std::string_view messages);

// ------------------------------------------------------ command lines
// The input form of the command fuzzers: text, one command per line ("name
// data", the data any bytes up to the end of the line, cut to 899 bytes),
// "!reload" unloading and loading the module, and "!full name data": the
// data buffer's 900 bytes without a NUL, the data followed by copies of its
// last byte (of a space when it is empty), at the end of a heap block of
// 900 bytes. A name that is no command picks one by its hash, so every
// mutation reaches some command.

// Runs one command line through the command runner and checks the call:
// the result code is 0, 1 or 3, nothing was written past byte 900 of the
// data buffer, codes 0 and 1 left the buffer byte for byte as it came, and
// code 3 left a NUL inside it. Answers the code; with `answer`, the result
// text goes there (empty unless the code is 3). A failed check is FuzzFail.
int RunCheckedLine(std::string_view line, std::string* answer = nullptr);

// The same for a "!full" line (`line` without its "!full "): the 900 bytes
// hold no NUL, so there is nothing to check past them but what
// AddressSanitizer checks.
int RunCheckedFullLine(std::string_view line);

// Runs every line of `input` (a NUL ends a line's text, as it ends the
// host's); "!reload" first calls `before_reload` when given.
void RunLines(std::string_view input, void (*before_reload)() = nullptr);

// Fails unless the loaded database holds its invariants.
void CheckDatabase();

// One input of a command fuzzer from a clean start (nothing in memory, as
// the first call or the last input's EndInput leaves it): keeps the files
// in memory and enters the scratch directory on the first call, loads the
// module and runs the lines of `data`, checking the database before every
// reload and after the last line. The module stays loaded for the caller's
// own checks; the caller ends with EndInput.
void RunFreshInput(const std::uint8_t* data, std::size_t size);

// Unloads the module and frees what the input left: its files in memory and
// both flood lists. An input then frees everything it allocated, so that
// libFuzzer does not take what stays for a leak and run the input again to
// look for it.
void EndInput();

#endif  // NICKSYS_FUZZ_FUZZUTIL_H_
