// The replace with a backup through the fault seam: the platform's replace
// that stops half way or meets a busy file, a file system without hard
// links, temporaries other savers hold, and the order of the steps that a
// power cut depends on. The same cases run on every platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nicksys/kbuffile.h"
#include "nicksys/kfile.h"
#include "nicksys/knicksysfile.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using kfault::Call;
using kfault::How;

class ReplaceTest : public ScratchTest {
 protected:
  void Files(const std::string& to, const std::string& bak) {
    WriteFile("b.bin", to);
    if (!bak.empty()) WriteFile("b.bak", bak);
    WriteFile("a.bin", "new");
  }
  // The delays the replace waited, in order.
  static std::vector<unsigned> Sleeps() {
    std::vector<unsigned> ms;
    for (const kfault::Event& e : kfault::Calls()) {
      if (e.call == Call::kSleep) ms.push_back(e.ms);
    }
    return ms;
  }
};

// Both ways to keep a backup (the platform's one call, and a link or copy
// then renames) give the same files.
TEST_F(ReplaceTest, EitherWayTheOldFileBecomesTheBackup) {
  for (bool swap : {false, true}) {
    kfault::UseSwapInBackup(swap);
    Files("current", "older");
    KFileReplaceReport report;
    ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report)) << swap;
    EXPECT_EQ(ReadFile("b.bin"), "new") << swap;
    EXPECT_EQ(ReadFile("b.bak"), "current") << swap;
    EXPECT_FALSE(report.backup_lost) << swap;
    EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix") << swap;
  }
}

// The platform's replace can stop after the old file has gone to the
// backup's name: the replace then finishes the move; failing that it puts
// the old file back; failing even that it says the new file is the only
// copy, which WriteBack then keeps on disk.
TEST_F(ReplaceTest, AReplaceCutOffHalfWayIsFinishedOrUndone) {
  kfault::UseSwapInBackup(true);
  const struct {
    int renames_failing;
    bool ok;
    const char* to;
    const char* bak;
    bool a_left;
    bool keep_from;
  } kCases[] = {
      {0, true, "new", "current", false, false},
      {1, false, "current", "", true, false},  // the backup is lost
      {2, false, "", "current", true, true},
  };
  for (const auto& c : kCases) {
    Files("current", "older");
    kfault::FailAt(Call::kSwap, 1, How::kOldAtBackup);
    kfault::FailAt(Call::kRename, c.renames_failing > 0 ? 1 : 0, How::kError,
                   c.renames_failing);
    KFileReplaceReport report;
    EXPECT_EQ(KFileReplace("a.bin", "b.bin", "b.bak", &report), c.ok) << c.renames_failing;
    EXPECT_EQ(ReadFile("b.bin"), c.to) << c.renames_failing;
    EXPECT_EQ(ReadFile("b.bak"), c.bak) << c.renames_failing;
    EXPECT_EQ(Exists("a.bin"), c.a_left) << c.renames_failing;
    EXPECT_EQ(report.keep_from, c.keep_from) << c.renames_failing;
    EXPECT_EQ(report.backup_lost, c.renames_failing == 1) << c.renames_failing;
    kfault::Reset();
    kfault::UseSwapInBackup(true);
  }
}

// Where the platform's replace cannot keep a backup (a directory of its
// name, say), the file is replaced without one and that is reported.
TEST_F(ReplaceTest, APlatformReplaceThatCannotKeepTheBackupStillReplaces) {
  kfault::UseSwapInBackup(true);
  Files("current", "older");
  kfault::FailAt(Call::kSwap, 1, How::kError);
  KFileReplaceReport report;
  ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report));
  EXPECT_TRUE(report.backup_lost);
  EXPECT_EQ(ReadFile("b.bin"), "new");
  EXPECT_EQ(ReadFile("b.bak"), "older");
}

TEST_F(ReplaceTest, AnImageWhoseReplaceCannotBeUndoneStaysOnDisk) {
  kfault::UseSwapInBackup(true);
  WriteFile("b.bin", "current");
  KBufFile b("b.bin", 16);
  ASSERT_TRUE(b.Load());
  ASSERT_TRUE(b.AppendBytes("+", 1));
  kfault::FailAt(Call::kSwap, 1, How::kOldAtBackup);
  kfault::FailAt(Call::kRename, 1, How::kError, 2);
  KFileReplaceReport report;
  EXPECT_FALSE(b.WriteBack(/*keep_backup=*/true, &report));
  EXPECT_TRUE(report.keep_from);
  EXPECT_EQ(ReadFile("b.bin.bak"), "current");
  const std::unique_ptr<char[]> tmp = KFileTempPath("b.bin");
  EXPECT_EQ(ReadFile(tmp.get()), "current+");
  // The next write-back puts it in place.
  EXPECT_TRUE(b.WriteBack(/*keep_backup=*/true));
  EXPECT_EQ(ReadFile("b.bin"), "current+");
}

// A file another program holds for a moment is tried again, waiting a
// little longer each time, ten times before the replace counts as failed.
TEST_F(ReplaceTest, ABusyFileIsTriedAgainWithAGrowingDelay) {
  const std::vector<unsigned> three = {25, 50, 75};
  for (bool swap : {false, true}) {
    kfault::UseSwapInBackup(swap);
    kfault::Record(true);
    Files("current", "older");
    kfault::FailAt(swap ? Call::kSwap : Call::kRename, swap ? 1 : 2, How::kBusy, 3);
    EXPECT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak")) << swap;
    EXPECT_EQ(ReadFile("b.bin"), "new");
    EXPECT_EQ(Sleeps(), three) << swap;

    kfault::ClearCalls();
    Files("current", "older");
    kfault::FailAt(swap ? Call::kSwap : Call::kRename, swap ? 1 : 2, How::kBusy, 11);
    if (swap) kfault::FailAt(Call::kRename, 1, How::kBusy, 11);  // the fallback, too
    EXPECT_FALSE(KFileReplace("a.bin", "b.bin", "b.bak")) << swap;
    EXPECT_EQ(ReadFile("b.bin"), "current") << swap;
    const std::vector<unsigned> ms = Sleeps();
    ASSERT_GE(ms.size(), 10u) << swap;
    EXPECT_EQ(ms[9], 250u) << swap;
    kfault::Reset();
  }
  // Other errors are not tried again.
  kfault::UseSwapInBackup(false);
  Files("current", "older");
  kfault::Record(true);
  kfault::FailAt(Call::kRename, 2, How::kError);
  EXPECT_FALSE(KFileReplace("a.bin", "b.bin", "b.bak"));
  EXPECT_TRUE(Sleeps().empty());
}

// Where no hard link can be made (vfat, exFAT, some network mounts) the
// backup is a copy; where not even that works, the replace goes on
// without one and says so.
TEST_F(ReplaceTest, WithoutHardLinksTheBackupIsACopyOrReportedLost) {
  kfault::UseSwapInBackup(false);
  // (A file of several copy blocks.)
  const std::string current(200000, 'c');
  Files(current, "older");
  kfault::FailAt(Call::kLink, 1, How::kNoLinks);
  KFileReplaceReport report;
  ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report));
  EXPECT_FALSE(report.backup_lost);
  EXPECT_EQ(ReadFile("b.bin"), "new");
  EXPECT_EQ(ReadFile("b.bak"), current);
  EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix");

  for (Call copy_step : {Call::kCreate, Call::kWrite, Call::kFlush}) {
    Files("current", "older");
    kfault::FailAt(Call::kLink, 1, How::kNoLinks);
    kfault::FailAt(copy_step, 1);
    ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report)) << kfault::CallName(copy_step);
    EXPECT_TRUE(report.backup_lost);
    EXPECT_EQ(ReadFile("b.bin"), "new");
    EXPECT_EQ(ReadFile("b.bak"), "older");
    EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix") << kfault::CallName(copy_step);
  }
}

// Temporaries carry the process id and are created exclusively: the fixed
// names of earlier versions and another process's temporary are never
// written or moved, and a leftover under this process's own name is
// replaced.
TEST_F(ReplaceTest, ASaveNeverTouchesAnotherSaversTemporary) {
  WriteFile("b.bin", "current");
  WriteFile("b.bin.tmp", "fixed name");
  WriteFile("b.bin.4294967295.tmp", "another process");
  const std::unique_ptr<char[]> own = KFileTempPath("b.bin");
  WriteFile(own.get(), "a leftover of this process id, cut off");
  KBufFile b("b.bin", 16);
  ASSERT_TRUE(b.Load());
  ASSERT_TRUE(b.AppendBytes("+", 1));
  ASSERT_TRUE(b.WriteBack(/*keep_backup=*/true));
  EXPECT_EQ(ReadFile("b.bin"), "current+");
  EXPECT_EQ(ReadFile("b.bin.bak"), "current");
  EXPECT_EQ(ReadFile("b.bin.tmp"), "fixed name");
  EXPECT_EQ(ReadFile("b.bin.4294967295.tmp"), "another process");
  EXPECT_FALSE(Exists(own.get()));
}

// The order that a power cut depends on: the new file is flushed before it
// is moved, and the backup's move is made durable before the file's.
TEST_F(ReplaceTest, TheBackupIsDurableBeforeTheFileIsReplaced) {
  WriteFile("b.bin", "current");
  KBufFile b("b.bin", 16);
  ASSERT_TRUE(b.Load());
  ASSERT_TRUE(b.AppendBytes("+", 1));
  kfault::UseSwapInBackup(false);
  kfault::Record(true);
  ASSERT_TRUE(b.WriteBack(/*keep_backup=*/true));
  std::vector<std::string> steps;
  for (const kfault::Event& e : kfault::Calls()) {
    if (e.call == Call::kProbe || e.call == Call::kDelete) continue;
    steps.push_back(std::string(kfault::CallName(e.call)) + " " + e.path +
                    (e.path2.empty() ? "" : " " + e.path2));
  }
  const std::string tmp = KFileTempPath("b.bin").get();
  const std::string second = KFileTempPath("b.bin.bak").get();
  const std::vector<std::string> want = {
      "Create " + tmp,
      "CopyOwnership b.bin " + tmp,
      "Write " + tmp,
      "Flush " + tmp,
      "Close " + tmp,
      "Link b.bin " + second,
      "Rename " + second + " b.bin.bak",
      "SyncDirectory b.bin.bak",
      "Rename " + tmp + " b.bin",
      "SyncDirectory b.bin",
  };
  EXPECT_EQ(steps, want);
}

}  // namespace

namespace {

// The file layer's own steps where the platform fails them: each ends in a
// failure the caller sees, with no file half made.
using FileStepTest = ScratchTest;

TEST_F(FileStepTest, ACopyForTheBackupThatCannotBeMadeWholeIsNoBackup) {
  kfault::UseSwapInBackup(false);
  for (Call step : {Call::kOpen, Call::kSize, Call::kRead}) {
    WriteFile("b.bin", "current");
    WriteFile("b.bak", "older");
    WriteFile("a.bin", "new");
    kfault::FailAt(Call::kLink, 1, How::kNoLinks);
    kfault::FailAt(step, 1);
    KFileReplaceReport report;
    ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report)) << kfault::CallName(step);
    EXPECT_TRUE(report.backup_lost) << kfault::CallName(step);
    EXPECT_EQ(ReadFile("b.bak"), "older") << kfault::CallName(step);
    EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix") << kfault::CallName(step);
  }
}

TEST_F(FileStepTest, AWriteOpenThatCannotFindTheEndOpensNothing) {
  WriteFile("a.bin", "abc");
  for (Call step : {Call::kSize, Call::kSeek}) {
    KFile f("a.bin");
    kfault::FailAt(step, 1);
    EXPECT_FALSE(f.Open(KFile::kModeWrite)) << kfault::CallName(step);
    EXPECT_FALSE(f.Flush());  // nothing open
    EXPECT_TRUE(f.Write("d", 1));  // opens anew, at the end
    f.Close();
  }
  EXPECT_EQ(ReadFile("a.bin"), "abcdd");
}

TEST_F(FileStepTest, ACreateNeverOpensAFileItCannotClearAway) {
  fs::create_directory("d.tmp");
  EXPECT_FALSE(KFile("d.tmp").Create());  // a directory is no leftover
  WriteFile("f.tmp", "left over");
  kfault::FailAt(Call::kDelete, 1);
  EXPECT_FALSE(KFile("f.tmp").Create());
  EXPECT_EQ(ReadFile("f.tmp"), "left over");
  KFile again("f.tmp");
  EXPECT_TRUE(again.Create());
  EXPECT_FALSE(again.Create());  // already open
}

}  // namespace

namespace {

// The seam's files in memory keep the platform's promises, and leave the
// disk alone: what the fuzzers need to run without a file system.
using MemoryFilesTest = ScratchTest;

TEST_F(MemoryFilesTest, TheDatabaseSavesAndLoadsInMemoryWithTheSamePromises) {
  kfault::UseMemory(true);
  constexpr const char* kDb = "gorlix\\stat\\nicksys.dat";
  {
    KNickSysFile db(kDb, 1000);
    ASSERT_FALSE(db.failed());
    db.AddRecord("Alice");
    db.SaveDatabase();
    db.AddRecord("Bob");
    db.SaveDatabase();
  }
  EXPECT_EQ(ScratchFiles("gorlix/stat"), "");  // nothing on disk
  std::string bak;
  ASSERT_TRUE(kfault::MemoryFile("gorlix/stat/nicksys.dat.bak", &bak));
  EXPECT_TRUE(kfault::MemoryFile("gorlix/stat/nicksys.dat", nullptr));
  {
    KNickSysFile db(kDb, 1000);
    EXPECT_EQ(db.record_count(), 2u);
  }
  // One opener at a time; an exclusive create finds any file.
  KFile a("x.bin");
  KFile b("x.bin");
  ASSERT_TRUE(a.Write("abc", 3));
  EXPECT_FALSE(b.Open(KFile::kModeRead));
  a.Close();
  EXPECT_EQ(b.Size(), 3u);
  b.Close();
  kfault::FailAt(Call::kDelete, 1);
  EXPECT_FALSE(KFile("x.bin").Create());
  // A missing file beside its backup is refused here too.
  kfault::SetMemoryFile("gorlix/stat/nicksys.dat.bak", bak);
  ASSERT_TRUE(KFile("gorlix/stat/nicksys.dat").Remove());
  KNickSysFile refused(kDb, 1000);
  EXPECT_TRUE(refused.failed());
  EXPECT_FALSE(kfault::MemoryFile("gorlix/stat/nicksys.dat", nullptr));
}

}  // namespace
