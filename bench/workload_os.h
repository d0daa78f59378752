// The few platform calls of the workload driver: resident memory, the raw
// file baselines it compares the library with, and running itself as a
// child for a measurement in a fresh process.
#ifndef NICKSYS_BENCH_WORKLOAD_OS_H_
#define NICKSYS_BENCH_WORKLOAD_OS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How many processors the system has, for the table's heading.
unsigned ProcessorCount();

// The process's resident memory in bytes (VmRSS on Linux, the working set
// on Windows), or 0 when the platform does not tell.
std::uint64_t ResidentBytes();

// The highest resident memory since the process began or since the last
// ResetPeakResident that answered true (VmHWM on Linux, the peak working
// set on Windows); 0 when the platform does not tell.
std::uint64_t PeakResidentBytes();

// Starts the peak over at the present resident memory; false where the
// platform cannot (Windows), whose callers then sample ResidentBytes.
bool ResetPeakResident();

// A thread of the platform's own (the Windows build's runtime has no
// std::thread) running `fn(arg)`, for the sampler of resident memory;
// null when none can be started. JoinThread waits for it and frees it.
struct OsThread;
OsThread* StartThread(void (*fn)(void*), void* arg);
void JoinThread(OsThread* thread);

// A file's bytes in chunks of kBytes (the last one shorter), each allocated
// on its own as the library holds its columns: a 32-bit process has no single
// free block of hundreds of megabytes.
// When fewer chunks are held than `size` needs, they stand in for the
// rest in turn (a stand-in of the same size, where the whole would not fit).
struct ChunkedBytes {
  static constexpr std::size_t kBytes = 16u << 20;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
  std::size_t size = 0;
  std::size_t count() const { return (size + kBytes - 1) / kBytes; }
  const std::uint8_t* Chunk(std::size_t i) const { return chunks[i % chunks.size()].get(); }
  std::size_t ChunkSize(std::size_t i) const {
    return i + 1 < count() ? kBytes : size - i * kBytes;
  }
};

// Writes the bytes to `tmp`, flushes them to disk, closes the file and
// renames it over `to`: the raw cost of replacing a file durably.
bool WriteFlushRename(const std::string& tmp, const std::string& to, const ChunkedBytes& bytes);

// Reads the file into new chunks (not zeroed first, as the library's image
// is not), at most `max_chunks` of them (the size stays the file's); false
// on failure.
bool ReadWholeFile(const std::string& path, ChunkedBytes* out,
                   std::size_t max_chunks = static_cast<std::size_t>(-1));

// Writes every file's dirty pages to disk and waits for that (sync(2);
// nothing on Windows), so that a timed phase does not pay for the writing
// that an earlier one left to the system.
void SettleDisk();

// What tells one file's bytes from another's without reading them: its
// size, its identity on the volume (inode, file index) and its time of last
// write, to the nanosecond where the file system keeps it.
struct FileStamp {
  std::uint64_t size = 0, id = 0, written = 0;
  bool operator==(const FileStamp& o) const {
    return size == o.size && id == o.id && written == o.written;
  }
};

// The stamp of the regular file `path`; false when it cannot be read.
bool StampOf(const std::string& path, FileStamp* out);

// This program's own path, for running it again as a child.
std::string SelfPath();

// Runs `args` (args[0] the program) to its end and collects its standard
// output; false when it cannot be started or does not exit with 0 (the
// measurement is then made in this process).
bool RunChild(const std::vector<std::string>& args, std::string* output);

#endif  // NICKSYS_BENCH_WORKLOAD_OS_H_
