// The POSIX port where the platform refuses: paths too long for it, devices
// whose reads and writes fail, and every way the replace with a backup can
// find the files (a replace cut off by a crash included). Each failure must
// reach KFile's caller as a failed step, with the files as they were.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nicksys/kbuffile.h"
#include "nicksys/kfile.h"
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
