// The host's system calls on POSIX: arguments and the terminal as they
// come, the log opened without blocking.
#include <fcntl.h>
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
