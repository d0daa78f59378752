// The host's system calls on POSIX: arguments and the terminal as they
// come, the log opened without blocking, a held file locked with flock(2)
// as the library's port locks the database.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

LogLook ReadLogFrom(const std::filesystem::path& path, std::uint64_t from, std::string* bytes,
                    std::uint64_t* size) {
  bytes->clear();
  *size = 0;
  // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for
  // a writer. O_NOFOLLOW: a symbolic link is refused, as the library does.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LogLook::kMissing;
    return errno == ELOOP || errno == ENXIO ? LogLook::kNotRegular : LogLook::kUnreadable;
  }
  struct stat st;
  LogLook look = LogLook::kRead;
  if (::fstat(fd, &st) != 0) {
    look = LogLook::kUnreadable;
  } else if (!S_ISREG(st.st_mode)) {
    look = LogLook::kNotRegular;
  } else if (st.st_nlink > 1) {
    look = LogLook::kLinked;
  } else {
    *size = static_cast<std::uint64_t>(st.st_size);
    if (from < *size) {
      bytes->resize(static_cast<std::size_t>(*size - from));
      std::size_t got = 0;
      while (got < bytes->size()) {
        const ssize_t n = ::pread(fd, bytes->data() + got, bytes->size() - got,
                                  static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      bytes->resize(got);
    }
  }
  ::close(fd);
  return look;
}

bool FileIsHeld(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) {
    // A write lock of fcntl(2) or lockf(3), which flock does not see.
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  }
  ::close(fd);
  return held;
}

namespace {

std::vector<int>& HeldFiles() {
  static std::vector<int> fds;
  return fds;
}

}  // namespace

bool HoldFile(const std::filesystem::path& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  HeldFiles().push_back(fd);
  return true;
}

void ReleaseHeldFiles() {
  for (int fd : HeldFiles()) ::close(fd);
  HeldFiles().clear();
}
