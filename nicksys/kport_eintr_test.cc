// The POSIX port when a signal interrupts its system calls (a handler of the
// host installed without SA_RESTART, an interval timer): every call the port
// makes is linked through a wrapper (-Wl,--wrap, see CMakeLists.txt) that,
// while a test asks it to, fails each call once with EINTR before letting
// it through. The port must make each call again, so that no save, load or
// lock fails for a signal.
#include <dirent.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "nicksys/kport.h"

namespace {

// The wrapped calls, in the order of their names below.
enum Fn {
  kOpen, kRead, kWrite, kFstat, kLstat, kStat, kLseek, kFsync, kUnlink, kFchown, kFchmod,
  kRename, kLink, kFlock, kFcntl, kOpendir, kGetrandom, kNanosleep, kChmod, kFnCount
};
const char* const kFnNames[kFnCount] = {
    "open",  "read",   "write", "fstat", "lstat", "stat",    "lseek",     "fsync",    "unlink",
    "fchown", "fchmod", "rename", "link", "flock", "fcntl", "opendir", "getrandom", "nanosleep",
    "chmod"};

bool g_interrupting = false;       // while set, each call fails once with EINTR first
bool g_just_failed[kFnCount];      // the call's last try was the interrupted one
int g_interrupts[kFnCount];        // how many times each call was interrupted

// True (with errno EINTR) when this try of `fn` is to be interrupted.
bool Interrupt(Fn fn) {
  if (!g_interrupting) return false;
  if (g_just_failed[fn]) {
    g_just_failed[fn] = false;
    return false;
  }
  g_just_failed[fn] = true;
  ++g_interrupts[fn];
  errno = EINTR;
  return true;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buf, size_t count);
ssize_t __real_write(int fd, const void* buf, size_t count);
int __real_fstat(int fd, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_stat(const char* path, struct stat* st);
off_t __real_lseek(int fd, off_t offset, int whence);
int __real_fsync(int fd);
int __real_unlink(const char* path);
int __real_fchown(int fd, uid_t owner, gid_t group);
int __real_fchmod(int fd, mode_t mode);
int __real_rename(const char* from, const char* to);
int __real_link(const char* from, const char* to);
int __real_flock(int fd, int operation);
int __real_fcntl(int fd, int cmd, ...);
DIR* __real_opendir(const char* path);
ssize_t __real_getrandom(void* buf, size_t count, unsigned flags);
int __real_nanosleep(const struct timespec* request, struct timespec* remain);
int __real_chmod(const char* path, mode_t mode);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  return Interrupt(kOpen) ? -1 : __real_open(path, flags, mode);
}
ssize_t __wrap_read(int fd, void* buf, size_t count) {
  return Interrupt(kRead) ? -1 : __real_read(fd, buf, count);
}
ssize_t __wrap_write(int fd, const void* buf, size_t count) {
  return Interrupt(kWrite) ? -1 : __real_write(fd, buf, count);
}
int __wrap_fstat(int fd, struct stat* st) { return Interrupt(kFstat) ? -1 : __real_fstat(fd, st); }
int __wrap_lstat(const char* path, struct stat* st) {
  return Interrupt(kLstat) ? -1 : __real_lstat(path, st);
}
int __wrap_stat(const char* path, struct stat* st) {
  return Interrupt(kStat) ? -1 : __real_stat(path, st);
}
off_t __wrap_lseek(int fd, off_t offset, int whence) {
  return Interrupt(kLseek) ? -1 : __real_lseek(fd, offset, whence);
}
int __wrap_fsync(int fd) { return Interrupt(kFsync) ? -1 : __real_fsync(fd); }
int __wrap_unlink(const char* path) { return Interrupt(kUnlink) ? -1 : __real_unlink(path); }
int __wrap_fchown(int fd, uid_t owner, gid_t group) {
  return Interrupt(kFchown) ? -1 : __real_fchown(fd, owner, group);
}
int __wrap_fchmod(int fd, mode_t mode) { return Interrupt(kFchmod) ? -1 : __real_fchmod(fd, mode); }
int __wrap_rename(const char* from, const char* to) {
  return Interrupt(kRename) ? -1 : __real_rename(from, to);
}
int __wrap_link(const char* from, const char* to) {
  return Interrupt(kLink) ? -1 : __real_link(from, to);
}
int __wrap_flock(int fd, int operation) {
  return Interrupt(kFlock) ? -1 : __real_flock(fd, operation);
}
int __wrap_fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);  // the port passes a struct flock*
  va_end(args);
  return Interrupt(kFcntl) ? -1 : __real_fcntl(fd, cmd, arg);
}
DIR* __wrap_opendir(const char* path) {
  return Interrupt(kOpendir) ? nullptr : __real_opendir(path);
}
ssize_t __wrap_getrandom(void* buf, size_t count, unsigned flags) {
  return Interrupt(kGetrandom) ? -1 : __real_getrandom(buf, count, flags);
}
int __wrap_nanosleep(const struct timespec* request, struct timespec* remain) {
  return Interrupt(kNanosleep) ? -1 : __real_nanosleep(request, remain);
}
int __wrap_chmod(const char* path, mode_t mode) {
  return Interrupt(kChmod) ? -1 : __real_chmod(path, mode);
}
}  // extern "C"

namespace {

namespace fs = std::filesystem;

class KPortEintrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nicksys-eintr-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    fs::create_directories("gorlix/stat");
  }
  void TearDown() override {
    Stop();
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // From here on, each wrapped call fails once with EINTR before it runs.
  static void Start() {
    std::memset(g_just_failed, 0, sizeof g_just_failed);
    std::memset(g_interrupts, 0, sizeof g_interrupts);
    g_interrupting = true;
  }
  static void Stop() { g_interrupting = false; }

  // The calls that were interrupted, by name, in the order of Fn.
  static std::string InterruptedCalls() {
    std::string out;
    for (int fn = 0; fn < kFnCount; ++fn) {
      if (g_interrupts[fn] > 0) out += std::string(out.empty() ? "" : " ") + kFnNames[fn];
    }
    return out;
  }

  static std::string Contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  fs::path old_cwd_;
};

// Each call of the port, every system call in it interrupted once: it
// still does what it does, and the calls it is made of were all met (so
// the wrapper is in place for each).
TEST_F(KPortEintrTest, EveryCallOfThePortGoesThroughAnInterruption) {
  std::ofstream("a.bin") << "abc";
  std::ofstream("b.bin") << "old";
  struct Case {
    const char* what;
    const char* calls;  // the wrapped calls it must meet, in the order of Fn
    std::function<bool()> run;
  };
  kport::Handle h = kport::kNoHandle;
  kport::Handle lock = kport::kNoHandle;
  const Case cases[] = {
      {"OpenAlways", "open fstat flock fcntl", [&] { return kport::OpenAlways("c.bin", false, &h); }},
      {"Write", "write",
       [&] {
         std::uint32_t done = 0;
         return kport::Write(h, "hello", 5, &done) && done == 5;
       }},
      {"Flush", "fsync", [&] { return kport::Flush(h); }},
      {"Size", "fstat",
       [&] {
         std::uint64_t size = 0;
         return kport::Size(h, &size) && size == 5;
       }},
      {"Identify", "fstat",
       [&] {
         kport::FileId id;
         return kport::Identify(h, &id) && id.links == 1;
       }},
      {"CopyOwnership", "stat fchown fchmod", [&] { return kport::CopyOwnership("a.bin", h); }},
      {"Close and OpenAlways to read", "open fstat flock fcntl",
       [&] {
         kport::Close(h);
         return kport::OpenAlways("c.bin", true, &h);
       }},
      {"Seek", "lseek", [&] { return kport::Seek(h, 1); }},
      {"Read", "read",
       [&] {
         char buf[8] = {};
         std::uint32_t done = 0;
         const bool ok = kport::Read(h, buf, sizeof buf, &done) && std::string(buf, done) == "ello";
         kport::Close(h);
         return ok;
       }},
      {"Probe", "lstat", [] { return kport::Probe("a.bin") == kport::Kind::kRegular; }},
      {"ProbeTarget", "stat",
       [] {
         kport::FileId id;
         return kport::ProbeTarget("a.bin", &id) == kport::Kind::kRegular && id.links == 1;
       }},
      {"OpenShared", "open fstat",
       [] {
         kport::Handle shared = kport::kNoHandle;
         const bool ok = kport::OpenShared("a.bin", false, &shared);
         if (ok) kport::Close(shared);
         return ok;
       }},
      {"GiveDefaultAccess", "chmod", [] { return kport::GiveDefaultAccess("a.bin"); }},
      {"Stamp", "lstat",
       [] {
         kport::FileStamp stamp;
         return kport::Stamp("a.bin", &stamp) && stamp.size == 3;
       }},
      {"Link", "link", [] { return kport::Link("a.bin", "a.link"); }},
      {"Rename", "rename", [] { return kport::Rename("a.link", "b.bin"); }},
      {"Delete", "unlink", [] { return kport::Delete("b.bin"); }},
      {"SyncDirectory", "open fsync", [] { return kport::SyncDirectory("gorlix/stat/x"); }},
      {"ListSiblings", "opendir",
       [] {
         std::vector<std::string> names;
         return kport::ListSiblings("a.bin", &names);
       }},
      {"CreateLock", "open fstat flock fcntl", [&] { return kport::CreateLock("l.lock", &lock); }},
      {"OpenAppend and TryLock", "open fstat flock",
       [&] {
         kport::Handle other = kport::kNoHandle;
         const bool ok = kport::OpenAppend("d.log", &other) && kport::TryLock(other);
         kport::Close(other);
         return ok;
       }},
      {"DropLock", "lstat unlink",
       [&] {
         kport::DropLock("l.lock", lock);
         return kport::Probe("l.lock") == kport::Kind::kMissing;
       }},
      {"RandomBytes", "getrandom",
       [] {
         unsigned char bytes[16];
         return kport::RandomBytes(bytes, sizeof bytes);
       }},
      {"Sleep", "nanosleep",
       [] {
         kport::Sleep(1);
         return true;
       }},
  };
  for (const Case& c : cases) {
    Start();
    const bool ok = c.run();
    Stop();
    EXPECT_TRUE(ok) << c.what << " failed: " << std::strerror(kport::LastError());
    EXPECT_EQ(InterruptedCalls(), c.calls) << c.what;
  }
}

// The whole life of a database with each system call interrupted once: the
// save is made and kept (no "not saved", no lost backup), the next load
// finds it, and the log stays empty.
TEST_F(KPortEintrTest, ASaveAndALoadThroughInterruptionsKeepEverything) {
  constexpr const char* kDb = "gorlix/stat/nicksys.dat";
  {
    KNickSysFile db(kDb);
    db.AddRecord("Alice");
    db.SaveDatabase();
  }
  Start();
  {
    KNickSysFile db(kDb);
    ASSERT_FALSE(db.failed());
    EXPECT_EQ(db.record_count(), 1u);
    db.AddRecord("Bob");
    db.SaveDatabase();
  }
  const std::string interrupted = InterruptedCalls();
  Stop();
  for (const char* call : {"fsync", "rename", "flock", "fcntl"}) {
    EXPECT_NE(interrupted.find(call), std::string::npos) << call << " not met: " << interrupted;
  }
  KNickSysFile db(kDb);
  ASSERT_FALSE(db.failed());
  EXPECT_EQ(db.record_count(), 2u);
  EXPECT_EQ(Contents("gorlix/stat/nicksys.log"), "");
}

}  // namespace
