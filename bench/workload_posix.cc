// The workload driver's platform calls on POSIX.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench/workload_os.h"

// Takes memory figures as text from /proc/self, moves file contents through raw descriptors, and
// runs a child whose standard output comes back through a pipe. The two transfer helpers turn
// partial reads and writes into all-or-nothing results, and the whole-file calls apply them chunk
// by chunk. Failed system calls surface as false, 0 or an empty string.
extern char** environ;

namespace {

// One "Name:   N kB" line of /proc/self/status, in bytes; 0 when absent.
std::uint64_t StatusBytes(const char* name) {
  std::ifstream status("/proc/self/status");
  const std::size_t length = std::strlen(name);
  std::string line;
  while (std::getline(status, line)) {
    // The colon must follow the name directly, so a longer field that merely begins with it does
    // not match. "VmRSS:   2048 kB" yields 2048 * 1024 = 2097152.
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
      return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024;
    }
  }
  return 0;
}

// write may accept fewer bytes than asked, so the pointer and the remainder advance by what it
// took.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file: a file that shrank after its size was taken fails here, as the rest
    // of the buffer would stay uninitialized.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::uint64_t ResidentBytes() { return StatusBytes("VmRSS"); }

std::uint64_t PeakResidentBytes() { return StatusBytes("VmHWM"); }

bool ResetPeakResident() {
  // "5" sets the process's VmHWM to its present VmRSS (proc(5), clear_refs).
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Pushes the buffered text to the kernel now, so that a refused write shows in the returned
  // stream state.
  clear.flush();
  return static_cast<bool>(clear);
}

bool WriteFlushRename(const std::string& tmp, const std::string& to, const ChunkedBytes& bytes) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t i = 0; ok && i < bytes.count(); ++i) {
    ok = WriteAll(fd, bytes.Chunk(i), bytes.ChunkSize(i));
  }
  // The flush precedes the rename, so `to` is replaced only once the new contents have been
  // synced.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failure.
  ok = (::close(fd) == 0) && ok;
  return ok && ::rename(tmp.c_str(), to.c_str()) == 0;
}

bool ReadWholeFile(const std::string& path, ChunkedBytes* out, std::size_t max_chunks) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  bool ok = end >= 0 && ::lseek(fd, 0, SEEK_SET) == 0;
  out->chunks.clear();
  // The full size is kept even when max_chunks ends the loop early: 40 MiB with a limit of 2 holds
  // two 16 MiB chunks, and Chunk(2) returns the first again.
  out->size = ok ? static_cast<std::size_t>(end) : 0;
  for (std::size_t at = 0; ok && at < out->size && out->chunks.size() < max_chunks;
       at += ChunkedBytes::kBytes) {
    const std::size_t n = std::min(ChunkedBytes::kBytes, out->size - at);
    out->chunks.emplace_back(new std::uint8_t[n]);
    ok = ReadAll(fd, out->chunks.back().get(), n);
  }
  ::close(fd);
  return ok;
}

void SettleDisk() { ::sync(); }

bool StampOf(const std::string& path, FileStamp* out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->size = static_cast<std::uint64_t>(st.st_size);
  out->id = static_cast<std::uint64_t>(st.st_ino);
  out->written = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                 static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  return true;
}

std::string SelfPath() {
  char path[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<std::size_t>(n));
}

bool RunChild(const std::vector<std::string>& args, std::string* output) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // argv[0] is used as a path without a PATH search, so `args` must not be empty.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return false;
  }
  char chunk[4096];
  // End of file arrives only when every write end is closed, hence the parent's close above.
  // Draining before waitpid keeps a child that fills the pipe from blocking forever.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output->append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
