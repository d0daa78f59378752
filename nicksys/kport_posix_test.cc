// The POSIX port where the platform refuses: paths too long for it, devices
// whose reads and writes fail, the ways the replace with a backup can find
// the files; and what POSIX adds: permission bits, FIFOs, symbolic links,
// sparse files, fcntl locks. Each failure must reach KFile's caller as a
// failed step, with the files as they were.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "nicksys/kbuffile.h"
#include "nicksys/kfile.h"
#include "nicksys/knicksysfile.h"
#include "tests/kport_fault.h"
#include "tests/pidnamespace.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;

using KPortPosixTest = ScratchTest;

TEST_F(KPortPosixTest, PathsTooLongForThePlatformFailEveryStep) {
  const std::string long_path(PATH_MAX + 10, 'a');
  KFile f(long_path.c_str());
  EXPECT_FALSE(f.Open(KFile::kModeRead));
  EXPECT_FALSE(f.Create());
  EXPECT_FALSE(f.Remove());
  WriteFile("a.bin", "new");
  EXPECT_FALSE(KFileReplace(long_path.c_str(), "b.bin", nullptr));
  EXPECT_FALSE(KFileReplace("a.bin", long_path.c_str(), nullptr));
  EXPECT_EQ(ReadFile("a.bin"), "new");
  EXPECT_FALSE(Exists("b.bin"));
  // A backup name too long to be made does not stop the replace.
  WriteFile("b.bin", "old");
  KFileReplaceReport report;
  EXPECT_TRUE(KFileReplace("a.bin", "b.bin", long_path.c_str(), &report));
  EXPECT_TRUE(report.backup_lost);
  EXPECT_EQ(ReadFile("b.bin"), "new");
}

// /dev/full refuses every write and /proc/self/mem every read at offset 0:
// the platform's own failures, not injected ones.
TEST_F(KPortPosixTest, PlatformReadAndWriteErrorsFailTheTransfer) {
  KFile full("/dev/full");
  EXPECT_FALSE(full.Write("abc", 3));
  EXPECT_FALSE(full.WriteFully("abc", 3));
  KFile mem("/proc/self/mem");
  char buf[4];
  EXPECT_FALSE(mem.Read(buf, 4));
  EXPECT_FALSE(mem.ReadFully(buf, 4));
}

// A file of 4 GiB is not opened for appending: no position past 4 GiB can
// be reached.
TEST_F(KPortPosixTest, AFileOf4GiBIsNotOpenedForWriting) {
  WriteFile("a.bin", "");
  fs::resize_file("a.bin", std::uint64_t{1} << 32);
  KFile f("a.bin");
  EXPECT_FALSE(f.Open(KFile::kModeWrite));
  EXPECT_EQ(fs::file_size("a.bin"), std::uint64_t{1} << 32);
}

// A replace needs its source: without one nothing changes, whichever
// files were there and whether a backup was asked for; with one and no
// old file, no backup is made. No scratch file of any kind stays.
TEST_F(KPortPosixTest, AReplaceNeedsItsSourceAndBacksUpOnlyAnOldFile) {
  const struct {
    const char* from;  // written with "new" unless "missing.bin"
    bool old_there;    // b.bin holds "old" first
    const char* backup;
    bool ok;
    const char* files_after;
  } kCases[] = {
      {"missing.bin", true, nullptr, false, "b.bin gorlix"},
      {"missing.bin", true, "b.bak", false, "b.bin gorlix"},
      {"missing.bin", false, "b.bak", false, "gorlix"},
      {"a.bin", false, "b.bak", true, "b.bin gorlix"},
  };
  for (const auto& c : kCases) {
    const std::string row = std::string(c.from) + (c.old_there ? " over old" : " alone") +
                            (c.backup != nullptr ? " with backup" : "");
    fs::remove_all("gorlix");
    fs::create_directories("gorlix/stat");
    for (const char* name : {"a.bin", "b.bin", "b.bak"}) fs::remove(name);
    if (std::string(c.from) != "missing.bin") WriteFile(c.from, "new");
    if (c.old_there) WriteFile("b.bin", "old");
    EXPECT_EQ(KFileReplace(c.from, "b.bin", c.backup), c.ok) << row;
    EXPECT_EQ(ReadFile("b.bin"), c.ok ? "new" : c.old_there ? "old" : "") << row;
    EXPECT_EQ(ScratchFiles(), c.files_after) << row;
  }
}

TEST_F(KPortPosixTest, AnOldDirectoryIsNeverReplaced) {
  fs::create_directory("b.bin");
  WriteFile("a.bin", "new");
  EXPECT_FALSE(KFileReplace("a.bin", "b.bin", "b.bak"));
  EXPECT_EQ(ReadFile("a.bin"), "new");
  EXPECT_TRUE(fs::is_directory("b.bin"));
}

// A directory where the backup goes keeps no backup, but never stops the
// save: the report says so, for the log.
TEST_F(KPortPosixTest, ADirectoryOfTheBackupsNameDoesNotStopTheReplace) {
  fs::create_directories("b.bak/full");
  WriteFile("b.bin", "current");
  WriteFile("a.bin", "new");
  KFileReplaceReport report;
  ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report));
  EXPECT_TRUE(report.backup_lost);
  EXPECT_EQ(ReadFile("b.bin"), "new");
  EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix");
  EXPECT_TRUE(fs::is_directory("b.bak/full"));
}

// Leftovers of the fixed names of earlier versions are left alone: they may
// hold a generation an operator wants.
TEST_F(KPortPosixTest, OldLeftoversAreLeftAlone) {
  WriteFile("b.bak", "two back");
  WriteFile("b.bak.tmp", "one back");
  WriteFile("b.bin", "current");
  WriteFile("a.bin", "new");
  ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak"));
  EXPECT_EQ(ReadFile("b.bin"), "new");
  EXPECT_EQ(ReadFile("b.bak"), "current");
  EXPECT_EQ(ReadFile("b.bak.tmp"), "one back");
}

}  // namespace

namespace {

constexpr const char* kDb = "gorlix/stat/nicksys.dat";

mode_t ModeOf(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The file holds passwords: one the library creates is its owner's alone,
// and a save keeps whatever mode the operator gave the file.
TEST_F(KPortPosixTest, ASaveKeepsTheModeAndACreatedFileIsPrivate) {
  const mode_t old_mask = ::umask(0);
  {
    KNickSysFile db(kDb);
    EXPECT_EQ(ModeOf(kDb), 0600u);
    db.AddRecord("Alice");
    db.SaveDatabase();
    EXPECT_EQ(ModeOf(kDb), 0600u);
    ASSERT_EQ(::chmod(kDb, 0640), 0);
    db.SaveDatabase();
    EXPECT_EQ(ModeOf(kDb), 0640u);
    EXPECT_EQ(ModeOf("gorlix/stat/nicksys.dat.bak"), 0640u);
    if (::geteuid() == 0) {
      // Where the process may (as root), owner and group stay too.
      ASSERT_EQ(::chown(kDb, 1234, 2345), 0);
      db.SaveDatabase();
      struct stat st;
      ASSERT_EQ(::stat(kDb, &st), 0);
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 2345u);
    }
  }
  EXPECT_EQ(ModeOf(kDb), 0640u);  // and the unload's write-back
  ::umask(old_mask);
}

// A FIFO, a symbolic link (dangling or not) or a file of 4 GiB and more in
// the database's place fails the load at once: nothing blocks, nothing is
// created or replaced, the link's target keeps its data. So does a file of
// 2^32 - 1 bytes, the size that stands for the platform's error.
TEST_F(KPortPosixTest, FilesThatAreNotWhatTheySeemFailTheLoadUntouched) {
  WriteFile("elsewhere.dat", "");
  {
    KNickSysFile good("elsewhere.dat");
    good.AddRecord("Alice");
  }
  const std::string target = ReadFile("elsewhere.dat");
  const std::string absolute = (fs::current_path() / "elsewhere.dat").string();
  const std::string dangling = (fs::current_path() / "not-there.dat").string();
  constexpr const char* kNotRegular = "not loaded: it is not a regular file";
  constexpr const char* kTooLarge = "not loaded: it is 4 GiB or more";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* logged;
  } kCases[] = {
      {"fifo", [] { ASSERT_EQ(::mkfifo(kDb, 0600), 0); }, kNotRegular},
      {"link", [&] { fs::create_symlink(absolute, kDb); }, kNotRegular},
      {"dangling link", [&] { fs::create_symlink(dangling, kDb); }, kNotRegular},
      {"4 GiB", [] {
         WriteFile(kDb, "");
         fs::resize_file(kDb, std::uint64_t{1} << 32);  // sparse: reads as 0 in 32 bits
       }, kTooLarge},
      {"4 GiB less a byte", [] {
         WriteFile(kDb, "");
         fs::resize_file(kDb, 0xFFFFFFFFu);  // sparse: it takes no room
       }, kTooLarge},
  };
  for (const auto& c : kCases) {
    c.make();
    {
      KNickSysFile db(kDb);
      EXPECT_TRUE(db.failed()) << c.name;
      db.AddRecord("Bob");
      db.SaveDatabase();
    }
    EXPECT_EQ(ReadFile("elsewhere.dat"), target) << c.name;
    EXPECT_FALSE(fs::exists(dangling)) << c.name;
    EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find(c.logged), std::string::npos)
        << c.name << ": " << ReadFile("gorlix/stat/nicksys.log");
    EXPECT_FALSE(Exists("gorlix/stat/nicksys.dat.bak")) << c.name;
    EmptyStatDir();
  }
}

// Another program's file that takes the database's place while it loads
// is kept at the next save: one renamed over it as the first read begins,
// and one written into it in place once the load has read it, a while
// before the load records the file (its stamp from before the read stays,
// which the file no longer matches).
TEST_F(KPortPosixTest, AFileChangedWhileTheDatabaseLoadsIsKeptAtTheSave) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    kfault::Call before;
    bool in_place;
  };
  const Case kCases[] = {
      {"renamed over", kfault::Call::kRead, false},
      {"written in place", kfault::Call::kLink, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EmptyStatDir();
    {
      KNickSysFile db(kDb);
      db.AddRecord("Alice");
      db.SaveDatabase();
    }
    // A file saved long before this bot started.
    fs::last_write_time(kDb, std::chrono::floor<std::chrono::seconds>(
                                 fs::file_time_type::clock::now() - 60s));
    std::string foreign = "another program's file";
    if (c.in_place) {
      foreign = ReadFile(kDb);
      foreign[foreign.size() - 1] = 'X';
    }
    kfault::BeforeCall(c.before, 1, [&] {
      if (c.in_place) {
        WriteFile(kDb, foreign);
        std::this_thread::sleep_for(100ms);
      } else {
        WriteFile("gorlix/stat/other.tmp", foreign);
        fs::rename("gorlix/stat/other.tmp", kDb);
      }
    });
    {
      KNickSysFile db(kDb);
      ASSERT_FALSE(db.failed());
      EXPECT_EQ(db.FindRecord("Alice"), 0);
      ASSERT_EQ(ReadFile(kDb), foreign);
      db.AddRecord("Bob");
      db.SaveDatabase();
    }
    EXPECT_NE(ReadFile("gorlix/stat/nicksys.dat.bak"), foreign);
    KNickSysFile saved(kDb);
    EXPECT_EQ(saved.record_count(), 2u);
    bool kept = false;
    for (const auto& entry : fs::directory_iterator("gorlix/stat")) {
      const std::string name = entry.path().filename().string();
      kept = kept || (name.size() > 6 && name.compare(name.size() - 6, 6, ".other") == 0 &&
                      ReadFile(entry.path().string()) == foreign);
    }
    EXPECT_TRUE(kept) << ScratchFiles("gorlix/stat");
    EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find("is not the file this bot last loaded"),
              std::string::npos);
  }
}

// A path that runs through a regular file (ENOTDIR) names nothing that can
// be looked at, which is no missing database: the load refuses it as such
// ("cannot be looked at") rather than start a new one, and the file in the
// way is left as it is.
TEST_F(KPortPosixTest, APathThroughARegularFileIsNoMissingFile) {
  WriteFile("gorlix/file", "a file, not a directory");
  EXPECT_EQ(kport::Probe("gorlix/file/nicksys.dat"), kport::Kind::kUnknown);
  EXPECT_EQ(kport::Probe("gorlix/none/nicksys.dat"), kport::Kind::kMissing);
  {
    KNickSysFile db("gorlix/file/nicksys.dat");
    EXPECT_TRUE(db.failed());
    db.AddRecord("Bob");
    db.SaveDatabase();
  }
  EXPECT_EQ(ReadFile("gorlix/file"), "a file, not a directory");
}

// A program that locks the file with fcntl(2), as flock(2), keeps the
// library out: the load fails (and says so) rather than reading a file
// that is being written.
// The tools' and the host's reads: shared (the library's exclusive open
// goes on beside one), never waiting on a FIFO, following a symbolic link
// only when asked; the look through a link tells the file it names.
TEST_F(KPortPosixTest, ASharedReadKeepsNoOneOutAndOpensOnlyARegularFile) {
  WriteFile("file", "bytes");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  ASSERT_EQ(::symlink("file", "link"), 0);
  ASSERT_EQ(::symlink("nothing", "dangling"), 0);
  ASSERT_EQ(::mkdir("dir", 0700), 0);
  kport::FileId file_id;
  ASSERT_EQ(kport::ProbeTarget("file", &file_id), kport::Kind::kRegular);
  const struct {
    const char* path;
    bool follow;
    bool opens;
    kport::Kind target;
  } kCases[] = {
      {"file", false, true, kport::Kind::kRegular},
      {"link", true, true, kport::Kind::kRegular},
      {"link", false, false, kport::Kind::kRegular},
      {"fifo", true, false, kport::Kind::kOther},
      {"dir", true, false, kport::Kind::kOther},
      {"dangling", true, false, kport::Kind::kMissing},
      {"missing", true, false, kport::Kind::kMissing},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + (c.follow ? " followed" : ""));
    kport::FileId id;
    EXPECT_EQ(kport::ProbeTarget(c.path, &id), c.target);
    if (c.target == kport::Kind::kRegular) {
      EXPECT_EQ(id.file, file_id.file);
    }
    kport::OwnedHandle in;
    EXPECT_EQ(kport::OpenShared(c.path, c.follow, in.put()), c.opens);
    if (!c.opens) continue;
    KFile exclusive("file");  // the bot's open beside the tool's
    EXPECT_TRUE(exclusive.Open(KFile::kModeRead));
    std::string bytes;
    bool too_large = true;
    EXPECT_TRUE(kport::ReadAll(in.get(), 5, &bytes, &too_large));
    EXPECT_FALSE(too_large);
    EXPECT_EQ(bytes, "bytes");
  }
}

TEST_F(KPortPosixTest, AnFcntlLockOfAnotherProgramRefusesTheLoad) {
  { KNickSysFile db(kDb); }
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(kDb, O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char c = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  {
    KNickSysFile db(kDb);
    EXPECT_TRUE(db.failed());
  }
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log")
                .find(std::string("not loaded: ") + KBufFile::kHeldByAnother),
            std::string::npos);
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  KNickSysFile db(kDb);
  EXPECT_FALSE(db.failed());
}

}  // namespace

namespace {

// Another program, a child process, that takes a lock on `path` the way
// `how` says, tells `ready` and keeps it until `done` says or `hold_ms`
// passes.
enum class LockKind { kLockf, kFcntl, kFlock };

class LockHolder {
 public:
  LockHolder(const char* path, LockKind how, int hold_ms = -1) {
    if (::pipe(ready_) != 0 || ::pipe(done_) != 0) return;
    child_ = ::fork();
    if (child_ != 0) return;
    const int fd = ::open(path, O_RDWR);
    bool ok = fd >= 0;
    if (ok && how == LockKind::kLockf) ok = ::lockf(fd, F_TLOCK, 0) == 0;
    if (ok && how == LockKind::kFlock) ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok && how == LockKind::kFcntl) {
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      ok = ::fcntl(fd, F_SETLK, &lock) == 0;
    }
    char c = ok ? 'y' : 'n';
    (void)!::write(ready_[1], &c, 1);
    if (hold_ms >= 0) {
      ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
    } else {
      (void)!::read(done_[0], &c, 1);
    }
    ::_exit(0);
  }
  ~LockHolder() { Release(); }
  bool Holding() {
    char c = 0;
    return child_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  void Release() {
    if (child_ <= 0) return;
    (void)!::write(done_[1], "x", 1);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t child_ = -1;
};

const char* LockName(LockKind how) {
  return how == LockKind::kLockf ? "lockf" : how == LockKind::kFcntl ? "fcntl" : "flock";
}

// A save does not replace a file on which another program holds a lock
// (its later writes would land in the backup): it waits a moment, keeps
// the file as it is, and logs it as held by another program.
TEST_F(KPortPosixTest, ASaveLeavesAFileAnotherProgramHoldsLockedAndSaysSo) {
  for (LockKind how : {LockKind::kLockf, LockKind::kFcntl, LockKind::kFlock}) {
    EmptyStatDir();
    KNickSysFile db(kDb);
    db.AddRecord("Alice");
    db.SaveDatabase();
    const std::string saved = ReadFile(kDb);
    const std::string backup = ReadFile("gorlix/stat/nicksys.dat.bak");
    db.AddRecord("Bob");
    {
      LockHolder holder(kDb, how);
      ASSERT_TRUE(holder.Holding()) << LockName(how);
      kfault::Record(true);
      db.SaveDatabase();
      EXPECT_EQ(ReadFile(kDb), saved) << LockName(how);
      EXPECT_EQ(ReadFile("gorlix/stat/nicksys.dat.bak"), backup) << LockName(how);
      EXPECT_EQ(kfault::Count(kfault::Call::kSleep), 10) << LockName(how);
      kfault::Reset();
    }
    EXPECT_NE(ReadFile("gorlix/stat/nicksys.log")
                  .find(std::string("nicksys.dat not saved (the file keeps the last save): "
                                    "replace: ") +
                        KBufFile::kHeldByAnother),
              std::string::npos)
        << LockName(how) << ": " << ReadFile("gorlix/stat/nicksys.log");
    EXPECT_EQ(ScratchFiles("gorlix/stat"),
              "nicksys.dat nicksys.dat.*.last nicksys.dat.*.lock nicksys.dat.bak nicksys.log")
        << LockName(how);
    db.SaveDatabase();  // let go, the next save goes through
    KNickSysFile again("gorlix/stat/nicksys.dat.bak");
    EXPECT_EQ(again.record_count(), 1u) << LockName(how);
  }
}

// A load waits for a program that holds the file for a moment (300 ms
// here), and loads it then.
TEST_F(KPortPosixTest, ALoadWaitsForAProgramThatLetsGoSoon) {
  {
    KNickSysFile db(kDb);
    db.AddRecord("Alice");
    db.SaveDatabase();
  }
  kfault::SleepForReal(true);
  LockHolder holder(kDb, LockKind::kFcntl, /*hold_ms=*/300);
  ASSERT_TRUE(holder.Holding());
  KNickSysFile db(kDb);
  EXPECT_FALSE(db.failed());
  EXPECT_EQ(db.record_count(), 1u);
  EXPECT_GT(kfault::Count(kfault::Call::kSleep), 0);
}

// Two writers with the same process id (each the first process of a pid
// namespace of its own, as two bots in two containers) save one database
// over and over while a reader looks at it: the file is never missing,
// empty or cut short, and no scratch file stays. Skipped where no pid
// namespace can be made.
TEST_F(KPortPosixTest, TwoWritersOfOneProcessIdNeverBreakTheFile) {
  constexpr int kSaves = 150;
  {
    KNickSysFile db(kDb);
    for (int i = 0; i < 200; ++i) db.AddRecord(("player" + std::to_string(i)).c_str());
    db.SaveDatabase();
  }
  const std::uintmax_t least = fs::file_size(kDb);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t writers[2];
  for (pid_t& writer : writers) {
    writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer != 0) continue;
    // The namespace's first process has pid 1: both writers do.
    ContinueAsPidOneOfANewNamespace();
    if (::getpid() != 1) ::_exit(4);
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(5);
    {
      KNickSysFile db(kDb);
      for (int i = 0; i < kSaves; ++i) {
        db.AddRecord(("more" + std::to_string(i)).c_str());
        db.SaveDatabase();
      }
    }
    ::_exit(0);
  }
  ::close(go[0]);
  (void)!::write(go[1], "xx", 2);
  ::close(go[1]);
  int missing = 0, empty = 0, short_ = 0, looks = 0;
  int status[2] = {0, 0};
  int running = 2;
  while (running > 0) {
    for (int i = 0; i < 2; ++i) {
      if (writers[i] > 0 && ::waitpid(writers[i], &status[i], WNOHANG) == writers[i]) {
        writers[i] = -1;
        --running;
      }
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(kDb, ec);
    ++looks;
    if (ec) {
      ++missing;
    } else if (size == 0) {
      ++empty;
    } else if (size < least) {
      ++short_;
    }
  }
  for (int st : status) {
    if (WIFEXITED(st) && WEXITSTATUS(st) == 77) GTEST_SKIP() << "no pid namespace here";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
  std::printf("two writers of pid 1, %d saves each: %d looks, the file missing %d, empty %d, "
              "short %d\n",
              kSaves, looks, missing, empty, short_);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(short_, 0);
  KNickSysFile db(kDb);
  EXPECT_FALSE(db.failed());
  EXPECT_GE(db.record_count(), 200u + kSaves);
  // Each writer found the other's saves in place of its own and kept them
  // under names of their own ("nicksys.dat.*.other"), as many as it met.
  std::string files;
  std::istringstream names(ScratchFiles("gorlix/stat"));
  for (std::string name; names >> name;) {
    if (name != "nicksys.dat.*.other") files += (files.empty() ? "" : " ") + name;
  }
  EXPECT_TRUE(files == "nicksys.dat nicksys.dat.*.last nicksys.dat.*.lock nicksys.dat.bak" ||
              files == "nicksys.dat nicksys.dat.*.last nicksys.dat.*.lock nicksys.dat.bak "
                       "nicksys.log")
      << files;
}

}  // namespace
