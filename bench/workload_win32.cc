// The workload driver's platform calls on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32, no psapi.dll
#include <windows.h>
#include <psapi.h>

#include "bench/workload_os.h"

std::uint64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  // A failed query reads as 0 bytes, so callers can't tell it from a real count.
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

std::uint64_t PeakResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

// The system keeps the peak for the whole life of the process; false tells the caller that it
// still covers earlier work.
bool ResetPeakResident() { return false; }

bool WriteFlushRename(const std::string& tmp, const std::string& to, const ChunkedBytes& bytes) {
  HANDLE file = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (std::size_t i = 0; ok && i < bytes.count(); ++i) {
    const std::uint8_t* p = bytes.Chunk(i);
    std::size_t size = bytes.ChunkSize(i);
    while (ok && size > 0) {
      DWORD done = 0;
      // A write may take only part of the chunk, so the loop goes on from what was done; a write
      // of 0 bytes counts as failure, or the loop would never end.
      ok = WriteFile(file, p, static_cast<DWORD>(size), &done, nullptr) && done > 0;
      p += done;
      size -= done;
    }
  }
  // The data must reach the disk before the rename, or `to` could name a file whose contents a
  // crash has lost.
  ok = ok && FlushFileBuffers(file);
  // CloseHandle stands first so that it runs even after a failure. The file was opened without
  // sharing, so the move would fail while the handle is open.
  ok = CloseHandle(file) && ok;
  return ok && MoveFileExA(tmp.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool ReadWholeFile(const std::string& path, ChunkedBytes* out, std::size_t max_chunks) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  bool ok = GetFileSizeEx(file, &length) != 0;
  out->chunks.clear();
  out->size = ok ? static_cast<std::size_t>(length.QuadPart) : 0;
  // The cap limits what is read, not `size`: for a file of two and a half chunks and max_chunks 1,
  // one chunk is held while `size` gives the full length.
  for (std::size_t at = 0; ok && at < out->size && out->chunks.size() < max_chunks;
       at += ChunkedBytes::kBytes) {
    std::size_t n = out->size - at < ChunkedBytes::kBytes ? out->size - at : ChunkedBytes::kBytes;
    out->chunks.emplace_back(new std::uint8_t[n]);
    std::uint8_t* p = out->chunks.back().get();
    while (ok && n > 0) {
      DWORD done = 0;
      // Reading 0 bytes means the file ended before the length taken at the start, which fails the
      // whole read.
      ok = ReadFile(file, p, static_cast<DWORD>(n), &done, nullptr) && done > 0;
      p += done;
      n -= done;
    }
  }
  CloseHandle(file);
  return ok;
}

void SettleDisk() {}

bool StampOf(const std::string& path, FileStamp* out) {
  // No access asked: the stamp is read even of a file another holds open.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != 0 &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  if (!ok) return false;
  out->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  out->id = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  // FILETIME counts steps of 100 ns since 1601, so the product is nanoseconds from that year, not
  // from 1970.
  out->written = ((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                  info.ftLastWriteTime.dwLowDateTime) * 100;
  return true;
}

std::string SelfPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

bool RunChild(const std::vector<std::string>& args, std::string* output) {
  // The arguments are paths and words without quotes: quoting each is enough.
  std::string command;
  // {"a b", "c"} becomes "a b" "c", so a path with spaces stays one argument.
  for (const std::string& a : args) command += (command.empty() ? "\"" : " \"") + a + "\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // Both ends were created inheritable; the child should get only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &child);
  // While this copy of the write end is open, the read loop below would never see the pipe end.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return false;
  }
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(read_end, chunk, sizeof chunk, &n, nullptr) && n > 0) output->append(chunk, n);
  CloseHandle(read_end);
  // Waiting comes after the pipe is drained: a child blocked on a full pipe would never exit.
  WaitForSingleObject(child.hProcess, INFINITE);
  // Starts as failure, so an exit code that can't be read isn't taken for success.
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return code == 0;
}
