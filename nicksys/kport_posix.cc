// The platform calls behind KFile, on POSIX. The Windows file calls make
// promises that the rest of the library relies on; this is how each is kept:
//   open-or-create      open(2) with O_CREAT, never O_TRUNC; a created file
//                       is 0600 (the database holds passwords)
//   regular files only  O_NOFOLLOW | O_NONBLOCK, then fstat(2): a symbolic
//                       link, a FIFO or a device is refused, and opening a
//                       FIFO does not wait for a writer
//   no second opener    a non-blocking exclusive flock(2) and an open file
//                       description lock (fcntl F_OFD_SETLK, where the
//                       system has it) on every open; a second open, in
//                       this process or another, fails, and so does an
//                       open of a file another program holds an fcntl
//                       lock on; a lock held elsewhere is EWOULDBLOCK,
//                       which a load and a save wait on briefly
//   read-only or        O_RDONLY or O_WRONLY
//   write-only
//   path separators     "\" in a path is read as "/", here and only here
//   durable rename      rename(2) and link(2) are made durable by an
//                       fsync(2) of the directory (SyncDirectory)
//   no EINTR            every call that a signal can interrupt (a handler
//                       of the host installed without SA_RESTART) is made
//                       again, so that no save, load or lock fails for it;
//                       close(2) alone is not, since Linux has released the
//                       descriptor whatever it answers
#include "nicksys/kport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kport {
namespace {

thread_local int t_last_error = 0;

// Records errno as the last error; answers false for `return Fail();`.
bool Fail() {
  t_last_error = errno;
  return false;
}

// Copies `path` into `out` with "\" turned into "/"; false when too long.
bool NativePath(const char* path, char (&out)[PATH_MAX]) {
  return kport::NativePath(path, out, PATH_MAX);
}

int Fd(Handle handle) { return static_cast<int>(handle); }

// Makes the system call `call` until it answers anything but -1 with
// errno EINTR, and gives that answer.
template <typename Call>
auto Retry(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Locks the whole file of `fd` for this open alone: flock, and where the
// system has them an open file description lock, which is what a program
// using fcntl(2) locks sees (a classic fcntl lock would belong to the
// process and vanish at the close of any of its descriptors of the file).
// A read-only descriptor can hold only a read lock, which still keeps out a
// program that writes under a lock.
// A lock that is held elsewhere is EWOULDBLOCK whichever call found it
// (fcntl answers EACCES or EAGAIN), so that IsHeld can tell it.
bool LockExclusive(int fd, bool read) {
  if (Retry([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) return Fail();
#ifdef F_OFD_SETLK
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = read ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (Retry([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) != 0) {
    if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
    return Fail();
  }
#endif
  return true;
}

// Opens with `flags`, refusing what is not a regular file (EINVAL). Without
// a reader a FIFO fails the non-blocking open (ENXIO); with one it opens,
// and fstat refuses it. A symbolic link is refused (ELOOP) unless
// `follow_links`. A created file gets `mode` (less the umask).
bool OpenRegularFd(const char* path, int flags, int* out, bool follow_links = false,
                   mode_t mode = 0600) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return false;
  const int fd = Retry([&] {
    return ::open(native, flags | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW), mode);
  });
  if (fd < 0) return Fail();
  struct stat st;
  if (Retry([&] { return ::fstat(fd, &st); }) != 0 || !S_ISREG(st.st_mode)) {
    t_last_error = EINVAL;
    ::close(fd);
    return false;
  }
  *out = fd;
  return true;
}

// Opens with `flags`, refusing what is not a regular file, and locks.
bool OpenRegular(const char* path, int flags, Handle* handle) {
  int fd;
  if (!OpenRegularFd(path, flags, &fd)) return false;
  if (!LockExclusive(fd, (flags & O_ACCMODE) == O_RDONLY)) {
    ::close(fd);
    return false;
  }
  *handle = fd;
  return true;
}

}  // namespace

namespace {

// Who the file of `st` is.
FileId IdOf(const struct stat& st) {
  FileId id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  id.links = static_cast<std::uint32_t>(st.st_nlink);
  return id;
}

// What `path` names, through a symbolic link with `follow`, and who it is
// (`*id`, may be null).
Kind Look(const char* path, bool follow, FileId* id) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return Kind::kUnknown;
  struct stat st;
  if (Retry([&] { return follow ? ::stat(native, &st) : ::lstat(native, &st); }) != 0) {
    Fail();
    return errno == ENOENT ? Kind::kMissing : Kind::kUnknown;
  }
  if (id != nullptr) *id = IdOf(st);
  return S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kOther;
}

}  // namespace

Kind Probe(const char* path) { return Look(path, /*follow=*/false, nullptr); }

bool OpenAlways(const char* path, bool read, Handle* handle) {
  return OpenRegular(path, (read ? O_RDONLY : O_WRONLY) | O_CREAT, handle);
}

bool CreateNew(const char* path, Handle* handle) {
  return OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL, handle);
}

void Close(Handle handle) { ::close(Fd(handle)); }

bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done) {
  const ssize_t n = Retry([&] { return ::read(Fd(handle), dst, count); });
  if (n < 0) return Fail();
  *done = static_cast<std::uint32_t>(n);
  return true;
}

bool Write(Handle handle, const void* src, std::uint32_t count,
           std::uint32_t* done) {
  const ssize_t n = Retry([&] { return ::write(Fd(handle), src, count); });
  if (n < 0) return Fail();
  *done = static_cast<std::uint32_t>(n);
  return true;
}

bool Size(Handle handle, std::uint64_t* size) {
  struct stat st;
  if (Retry([&] { return ::fstat(Fd(handle), &st); }) != 0) return Fail();
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool Seek(Handle handle, std::uint32_t pos) {
  return Retry([&] { return ::lseek(Fd(handle), static_cast<off_t>(pos), SEEK_SET); }) >= 0 ||
         Fail();
}

bool Flush(Handle handle) { return Retry([&] { return ::fsync(Fd(handle)); }) == 0 || Fail(); }

bool Delete(const char* path) {
  char native[PATH_MAX];
  return NativePath(path, native) && (Retry([&] { return ::unlink(native); }) == 0 || Fail());
}

bool CopyOwnership(const char* path, Handle handle) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return false;
  struct stat st;
  if (Retry([&] { return ::stat(native, &st); }) != 0) return errno == ENOENT || Fail();
  // Owner and group only where the process may give them (root, or a group
  // it is a member of); the permission bits always.
  const int fd = Fd(handle);
  if (Retry([&] { return ::fchown(fd, st.st_uid, st.st_gid); }) != 0) {
    (void)!Retry([&] { return ::fchown(fd, static_cast<uid_t>(-1), st.st_gid); });
  }
  return Retry([&] { return ::fchmod(fd, st.st_mode & 07777); }) == 0 || Fail();
}

bool Rename(const char* from, const char* to) {
  char native_from[PATH_MAX];
  char native_to[PATH_MAX];
  return NativePath(from, native_from) && NativePath(to, native_to) &&
         (Retry([&] { return ::rename(native_from, native_to); }) == 0 || Fail());
}

bool Link(const char* from, const char* to) {
  char native_from[PATH_MAX];
  char native_to[PATH_MAX];
  return NativePath(from, native_from) && NativePath(to, native_to) &&
         (Retry([&] { return ::link(native_from, native_to); }) == 0 || Fail());
}

bool SyncDirectory(const char* path) {
  char dir[PATH_MAX];
  if (!NativePath(path, dir)) return false;
  char* slash = std::strrchr(dir, '/');
  const char* name = ".";
  if (slash != nullptr) {
    slash[slash == dir ? 1 : 0] = '\0';
    name = dir;
  }
  const int fd = Retry([&] { return ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return Fail();
  const bool ok = Retry([&] { return ::fsync(fd); }) == 0 || Fail();
  ::close(fd);
  return ok;
}

int LastError() { return t_last_error; }

bool IsBusy(int error) { return IsHeld(error); }

bool IsHeld(int error) { return error == EWOULDBLOCK; }

bool IsMissing(int error) { return error == ENOENT; }

void ErrorText(int error, char* out, std::size_t size) {
  if (size == 0) return;
  std::snprintf(out, size, "%s", std::strerror(error));
}

void Sleep(unsigned ms) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void DebugOutput(const char*) {}

const char* LineEnd() { return "\n"; }

// ------------------------------------ writers' temporaries and their locks

bool RandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CreateLock(const char* path, Handle* handle) {
  return OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL, handle);
}

bool TakeLock(const char* path, Handle* handle) {
  return OpenRegular(path, O_WRONLY, handle);
}

void DropLock(const char* path, Handle handle) {
  // Deleted while still held, so that no one takes the name in between.
  Delete(path);
  ::close(Fd(handle));
}

bool ListSiblings(const char* path, std::vector<std::string>* out) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return false;
  // The directory and the file name, split at the last separator; the
  // paths given back keep the caller's spelling of the directory.
  const std::size_t dir_length = DirectoryLength(native);
  const char* name = native + dir_length;
  const std::size_t name_length = std::strlen(name);
  std::string dir(native, dir_length);
  if (dir.empty()) dir = ".";
  DIR* d = nullptr;
  do {
    d = ::opendir(dir.c_str());
  } while (d == nullptr && errno == EINTR);
  if (d == nullptr) return Fail();
  bool ok = true;
  try {
    errno = 0;
    while (const struct dirent* e = ::readdir(d)) {
      if (std::strncmp(e->d_name, name, name_length) == 0 && e->d_name[name_length] == '.') {
        out->push_back(std::string(path, dir_length) + e->d_name);
      }
    }
    if (errno != 0) ok = Fail();
  } catch (const std::bad_alloc&) {
    t_last_error = ENOMEM;
    ok = false;
  }
  ::closedir(d);
  return ok;
}

bool HoldForReplace(const char* path, Handle* handle) {
  *handle = kNoHandle;
  if (OpenRegular(path, O_RDONLY, handle)) return true;
  // Only a lock keeps the file: what cannot be opened (missing, a link, no
  // right to read it) is replaced as the rename allows.
  return !IsHeld(t_last_error);
}

// ------------------------------------------- shared appends, paths, identity

bool OpenAppend(const char* path, Handle* handle) {
  int fd;
  if (!OpenRegularFd(path, O_WRONLY | O_APPEND | O_CREAT, &fd)) return false;
  *handle = fd;
  return true;
}

bool Identify(Handle handle, FileId* id) {
  struct stat st;
  if (Retry([&] { return ::fstat(Fd(handle), &st); }) != 0) return Fail();
  *id = IdOf(st);
  return true;
}

bool TryLock(Handle handle) {
  return Retry([&] { return ::flock(Fd(handle), LOCK_EX | LOCK_NB); }) == 0 || Fail();
}

char Separator() { return '/'; }

bool NativePath(const char* path, char* out, std::size_t size) {
  const std::size_t n = std::strlen(path);
  if (n >= size) {
    t_last_error = ENAMETOOLONG;
    return false;
  }
  for (std::size_t i = 0; i <= n; ++i) out[i] = (path[i] == '\\') ? '/' : path[i];
  return true;
}

std::size_t DirectoryLength(const char* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\') length = i + 1;
  }
  return length;
}

// ------------------------------------------------------------ file stamps

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

bool Stamp(const char* path, FileStamp* stamp) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return Fail();
  struct stat st;
  if (Retry([&] { return ::lstat(native, &st); }) != 0) return Fail();
  *stamp = FileStamp{};
  stamp->id = IdOf(st);
  stamp->size = static_cast<std::uint64_t>(st.st_size);
  stamp->modified = Nanoseconds(st.st_mtim);
  stamp->changed = Nanoseconds(st.st_ctim);
  return true;
}

std::int64_t FileClock() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

std::int64_t FileTimeStep(const char* path) {
#if defined(__linux__)
  char native[PATH_MAX];
  struct statfs fs;
  if (!NativePath(path, native) || Retry([&] { return ::statfs(native, &fs); }) != 0) {
    return kUnknownTimeStep;
  }
  // Local file systems that keep times to the nanosecond, set from the
  // kernel's coarse clock (ext2 and ext3 share ext4's number: their
  // whole seconds show in the stamp itself, which KLastFile looks at).
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
    case 0x794C7630:  // overlayfs (a container's root), times of the file system below
      break;
    default:
      return kUnknownTimeStep;
  }
  struct timespec tick;
  if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return kUnknownTimeStep;
  return std::max<std::int64_t>(Nanoseconds(tick), 1);
#else
  (void)path;
  return kUnknownTimeStep;
#endif
}

// --------------------------------------- the programs' inputs and outputs

Kind ProbeTarget(const char* path, FileId* id) { return Look(path, /*follow=*/true, id); }

bool OpenShared(const char* path, bool follow_links, Handle* handle) {
  int fd;
  if (!OpenRegularFd(path, O_RDONLY, &fd, follow_links)) return false;
  *handle = fd;
  return true;
}

bool IsNotRegular(int error) { return error == EINVAL; }

Handle StandardStream(int which) { return which; }

bool IsTerminal(Handle handle) { return ::isatty(Fd(handle)) == 1; }

bool GiveDefaultAccess(const char* path) {
  char native[PATH_MAX];
  if (!NativePath(path, native)) return false;
  // The umask can only be read by setting it; the tools run one thread.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return Retry([&] { return ::chmod(native, 0666 & ~mask); }) == 0 || Fail();
}

// ------------------------------------------- the module's lock, and its holder

bool HoldLock(const char* path, Handle* handle) {
  int fd;
  if (!OpenRegularFd(path, O_RDWR | O_CREAT, &fd, /*follow_links=*/false, 0644)) return false;
  if (!LockExclusive(fd, /*read=*/false)) {
    ::close(fd);
    return false;
  }
  *handle = fd;
  return true;
}

void ThisProcess(ProcessIdentity* identity) {
  *identity = ProcessIdentity{};
  identity->id = static_cast<std::uint64_t>(::getpid());
  // /proc/self/stat: "pid (comm) state ppid ...", with the start time (in
  // clock ticks since boot, which every pid namespace of one system
  // shares) as field 22; the comm may hold spaces and parentheses.
  char stat[1024];
  int fd;
  do {
    fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  ssize_t n;
  do {
    n = ::read(fd, stat, sizeof stat - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return;
  stat[n] = '\0';
  const char* open = std::strchr(stat, '(');
  const char* close = std::strrchr(stat, ')');
  if (open == nullptr || close == nullptr || close < open) return;
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(close - open - 1),
                                                   sizeof identity->program - 1);
  std::memcpy(identity->program, open + 1, length);
  identity->program[length] = '\0';
  const char* p = close + 1;  // the space before field 3
  for (int field = 3; field < 22 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
  if (p != nullptr) identity->start = std::strtoull(p + 1, nullptr, 10);
}

}  // namespace kport
