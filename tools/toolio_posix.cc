// The tools' platform parts on POSIX: isatty(3); standard streams need no
// binary mode; open(2) and stat(2) for an input's error and a file's
// identity; chmod(2) for a published file's access.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/toolio.h"

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetBinaryStdout() {}

void SetBinaryStdin() {}

int OpenForReadingError(const std::string& native) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

bool FileIdentity(const std::string& native, std::uint64_t* device, std::uint64_t* file) {
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return false;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

int GiveUsersDefaultAccess(const std::string& native) {
  // The umask can only be read by setting it; the tools run one thread.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return ::chmod(native.c_str(), 0666 & ~mask) == 0 ? 0 : errno;
}
