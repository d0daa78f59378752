// The platform calls behind KFile, on POSIX. The Windows file calls make
// promises that the rest of the library relies on; this is how each is kept:
//   open-or-create      open(2) with O_CREAT, never O_TRUNC
//   no second opener    a non-blocking exclusive flock(2) on every open; a
//                       second open, in this process or another, fails
//                       (flock locks belong to the open file description)
//   read-only or        O_RDONLY or O_WRONLY
//   write-only
//   path separators     "\" in a path is read as "/", here and only here
//   atomic replace      rename(2), then fsync(2) of the directory so that
//                       the new name survives a power cut
//   backup on replace   link(2) of the old file to a second name, the
//                       rename above, then that name renamed over the
//                       backup: no generation is lost at any moment
#include "nicksys/kport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

namespace kport {
namespace {

// Copies `path` into `out` with "\" turned into "/"; false when too long.
bool NativePath(const char* path, char (&out)[PATH_MAX]) {
  const std::size_t n = std::strlen(path);
  if (n >= PATH_MAX) return false;
  for (std::size_t i = 0; i <= n; ++i) out[i] = (path[i] == '\\') ? '/' : path[i];
  return true;
}

int Fd(Handle handle) { return static_cast<int>(handle); }

// Makes renames in the directory of `path` durable; a directory that cannot
// be opened for syncing does not make the rename undone, so this succeeds.
bool SyncDirectoryOf(const char* path) {
  char dir[PATH_MAX];
  std::strcpy(dir, path);
  char* slash = std::strrchr(dir, '/');
  const char* name = ".";
  if (slash != nullptr) {
    slash[slash == dir ? 1 : 0] = '\0';
    name = dir;
  }
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}


}  // namespace

bool OpenAlways(const char* path, bool read, Handle* handle) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return false;
  int fd;
  do {
    fd = ::open(native, (read ? O_RDONLY : O_WRONLY) | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  *handle = fd;
  return true;
}

void Close(Handle handle) { ::close(Fd(handle)); }

bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done) {
  ssize_t n;
  do {
    n = ::read(Fd(handle), dst, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  *done = static_cast<std::uint32_t>(n);
  return true;
}

bool Write(Handle handle, const void* src, std::uint32_t count,
           std::uint32_t* done) {
  ssize_t n;
  do {
    n = ::write(Fd(handle), src, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  *done = static_cast<std::uint32_t>(n);
  return true;
}

std::uint32_t Size(Handle handle) {
  struct stat st;
  if (::fstat(Fd(handle), &st) != 0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size));
}

bool Seek(Handle handle, std::uint32_t pos) {
  return ::lseek(Fd(handle), static_cast<off_t>(pos), SEEK_SET) >= 0;
}

bool Flush(Handle handle) { return ::fsync(Fd(handle)) == 0; }

bool Delete(const char* path) {
  char native[PATH_MAX];
  return NativePath(path, native) && ::unlink(native) == 0;
}

bool Replace(const char* from, const char* to, const char* backup) {
  char native_from[PATH_MAX];
  char native_to[PATH_MAX];
  if (!NativePath(from, native_from) || !NativePath(to, native_to)) return false;
  if (backup == nullptr) {
    if (::rename(native_from, native_to) != 0) return false;
    return SyncDirectoryOf(native_to);
  }
  char native_backup[PATH_MAX];
  char linked[PATH_MAX];
  if (!NativePath(backup, native_backup) ||
      std::strlen(native_backup) + 5 > sizeof linked) {
    return false;
  }
  std::strcpy(linked, native_backup);
  std::strcat(linked, ".tmp");
  // A replace that was cut off after its first rename left the generation
  // before `to` linked here: that is the backup `to` should have.
  struct stat left, current;
  if (::lstat(linked, &left) == 0) {
    const bool same = ::stat(native_to, &current) == 0 && left.st_ino == current.st_ino &&
                      left.st_dev == current.st_dev;
    if (same ? ::unlink(linked) != 0 : ::rename(linked, native_backup) != 0) return false;
  }
  // The old file gets a second name first, so that it is never lost: the
  // new file takes its place, and only then does the backup take the old.
  // A crash in between leaves the file whole and the old one under
  // `linked`, which the next replace puts in place.
  bool have_old = true;
  if (::link(native_to, linked) != 0) {
    if (errno != ENOENT) return false;  // an old file exists but cannot be kept
    have_old = false;
  }
  if (::rename(native_from, native_to) != 0) {
    if (have_old) ::unlink(linked);
    return false;
  }
  // The file is replaced: that is the success this reports. Should the
  // backup not move into place now, the next replace moves it.
  if (have_old) ::rename(linked, native_backup);
  return SyncDirectoryOf(native_to);
}

}  // namespace kport
