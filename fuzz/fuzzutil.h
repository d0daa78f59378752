// Shared pieces of the fuzz targets: a scratch directory to run in (on a
// memory file system where there is one, so that the flush of every save
// costs nothing), and the libFuzzer entry point's signature.
#ifndef NICKSYS_FUZZ_FUZZUTIL_H_
#define NICKSYS_FUZZ_FUZZUTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// This process's scratch directory (absolute), made on first use with the
// database folder gorlix/stat inside; CleanScratch empties that folder.
const std::string& ScratchDir();
void CleanScratch();

// Whole content of a file, "" when missing; and writing one.
std::string ReadWholeFile(const char* path);
void WriteWholeFile(const char* path, const std::uint8_t* data, std::size_t size);

// Stops the process with a message: the fuzzer reports it as a crash.
[[noreturn]] void FuzzFail(const char* what);

#endif  // NICKSYS_FUZZ_FUZZUTIL_H_
