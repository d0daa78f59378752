// The POSIX port where the platform refuses: paths too long for it, devices
// whose reads and writes fail, the ways the replace with a backup can find
// the files; and what POSIX adds: permission bits, FIFOs, symbolic links,
// sparse files, fcntl locks. Each failure must reach KFile's caller as a
// failed step, with the files as they were.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "nicksys/kbuffile.h"
#include "nicksys/kfile.h"
#include "nicksys/knicksysfile.h"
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

// A file of 2^32 - 1 bytes (sparse: it takes no room) has the size that
// stands for the platform's error, and is not loaded.
TEST_F(KPortPosixTest, AFileOfTheErrorSizeIsNotLoaded) {
  WriteFile("a.bin", "abc");
  fs::resize_file("a.bin", 0xFFFFFFFFu);
  KBufFile b("a.bin", 16);
  EXPECT_FALSE(b.Load());
  EXPECT_FALSE(b.loaded());
  EXPECT_EQ(fs::file_size("a.bin"), 0xFFFFFFFFu);
}

// Nor is it opened for appending: no position past 4 GiB can be reached.
TEST_F(KPortPosixTest, AFileOf4GiBIsNotOpenedForWriting) {
  WriteFile("a.bin", "");
  fs::resize_file("a.bin", std::uint64_t{1} << 32);
  KFile f("a.bin");
  EXPECT_FALSE(f.Open(KFile::kModeWrite));
  EXPECT_EQ(fs::file_size("a.bin"), std::uint64_t{1} << 32);
}

TEST_F(KPortPosixTest, ReplaceWithoutBackupFailsForAMissingSource) {
  WriteFile("b.bin", "old");
  EXPECT_FALSE(KFileReplace("missing.bin", "b.bin", nullptr));
  EXPECT_EQ(ReadFile("b.bin"), "old");
}

TEST_F(KPortPosixTest, ReplaceWithBackupOfAMissingFileKeepsNoBackup) {
  WriteFile("a.bin", "new");
  ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak"));
  EXPECT_EQ(ReadFile("b.bin"), "new");
  EXPECT_FALSE(Exists("b.bak"));
  EXPECT_FALSE(Exists("b.bak.tmp"));
  // Neither file there: nothing to replace with.
  EXPECT_FALSE(KFileReplace("missing.bin", "c.bin", "c.bak"));
  EXPECT_FALSE(Exists("c.bin"));
}

TEST_F(KPortPosixTest, ReplaceWithBackupFailsWholeWhenTheSourceIsMissing) {
  WriteFile("b.bin", "old");
  EXPECT_FALSE(KFileReplace("missing.bin", "b.bin", "b.bak"));
  EXPECT_EQ(ReadFile("b.bin"), "old");
  EXPECT_FALSE(Exists("b.bak"));
  EXPECT_FALSE(Exists("b.bak.tmp"));  // the second name is taken back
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
  KBufFile b("b.bin", 16);
  ASSERT_TRUE(b.Load());
  ASSERT_TRUE(b.AppendBytes("+", 1));
  EXPECT_TRUE(b.WriteBack(/*keep_backup=*/true));
  EXPECT_EQ(ReadFile("b.bin"), "new+");
  EXPECT_TRUE(fs::is_directory("b.bak"));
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
    KNickSysFile db(kDb, 1000);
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
// created or replaced, the link's target keeps its data.
TEST_F(KPortPosixTest, FilesThatAreNotWhatTheySeemFailTheLoadUntouched) {
  WriteFile("elsewhere.dat", "");
  {
    KNickSysFile good("elsewhere.dat", 1000);
    good.AddRecord("Alice");
  }
  const std::string target = ReadFile("elsewhere.dat");
  const std::string absolute = (fs::current_path() / "elsewhere.dat").string();
  const std::string dangling = (fs::current_path() / "not-there.dat").string();
  const struct {
    const char* name;
    std::function<void()> make;
  } kCases[] = {
      {"fifo", [] { ASSERT_EQ(::mkfifo(kDb, 0600), 0); }},
      {"link", [&] { fs::create_symlink(absolute, kDb); }},
      {"dangling link", [&] { fs::create_symlink(dangling, kDb); }},
      {"4 GiB", [] {
         WriteFile(kDb, "");
         fs::resize_file(kDb, std::uint64_t{1} << 32);  // sparse: reads as 0 in 32 bits
       }},
  };
  for (const auto& c : kCases) {
    c.make();
    {
      KNickSysFile db(kDb, 1000);
      EXPECT_TRUE(db.failed()) << c.name;
      db.AddRecord("Bob");
      db.SaveDatabase();
    }
    EXPECT_EQ(ReadFile("elsewhere.dat"), target) << c.name;
    EXPECT_FALSE(fs::exists(dangling)) << c.name;
    EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find("not loaded"), std::string::npos)
        << c.name;
    EXPECT_FALSE(Exists("gorlix/stat/nicksys.dat.bak")) << c.name;
    fs::remove_all("gorlix/stat");
    fs::create_directories("gorlix/stat");
  }
}

// A program that locks the file with fcntl(2), as flock(2), keeps the
// library out: the load fails (and says so) rather than reading a file
// that is being written.
TEST_F(KPortPosixTest, AnFcntlLockOfAnotherProgramRefusesTheLoad) {
  { KNickSysFile db(kDb, 1000); }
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
    KNickSysFile db(kDb, 1000);
    EXPECT_TRUE(db.failed());
  }
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log")
                .find("not loaded: it is held by another program (is the bot running?)"),
            std::string::npos);
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  KNickSysFile db(kDb, 1000);
  EXPECT_FALSE(db.failed());
}

}  // namespace
