// The replace with a backup through the fault seam: busy and held files, a
// file system without hard links, the report's errors, temporaries other
// writers hold or left, and the order of the steps that a power cut
// depends on. The same cases run on every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "nicksys/kfile.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kport.h"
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
  // Replaces `target` by `bytes` as every writer of a file does: a
  // temporary of its own (KFileTemp), with the target's ownership, flushed,
  // closed, then moved into place keeping the target as "<target>.bak".
  static bool SaveThroughTemporary(const char* target, const std::string& bytes) {
    KFileTemp tmp(target);
    if (!tmp.Begin() || !tmp.CopyOwnership(target) ||
        !tmp.WriteFully(bytes.data(), static_cast<std::uint32_t>(bytes.size())) ||
        !tmp.Flush()) {
      return false;
    }
    tmp.Close();
    const std::string backup = std::string(target) + ".bak";
    if (!KFileReplace(tmp.path(), target, backup.c_str())) return false;
    tmp.Keep();
    return true;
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

// The old file becomes the backup by a hard link and a rename, and nothing
// else stays in the directory.
TEST_F(ReplaceTest, TheOldFileBecomesTheBackupAndNoScratchFileStays) {
  Files("current", "older");
  KFileReplaceReport report;
  ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report));
  EXPECT_EQ(ReadFile("b.bin"), "new");
  EXPECT_EQ(ReadFile("b.bak"), "current");
  EXPECT_FALSE(report.backup_lost);
  EXPECT_FALSE(report.not_durable);
  EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix");
}

// A file another program holds for a moment is tried again, waiting a
// little longer each time, ten times before the replace counts as failed;
// a file held for longer is not replaced, and the report says held.
TEST_F(ReplaceTest, ABusyFileIsTriedAgainWithAGrowingDelay) {
  const std::vector<unsigned> three = {25, 50, 75};
  // (The first rename is the backup's.)
  for (Call call : {Call::kRename, Call::kHold}) {
    const int nth = call == Call::kRename ? 2 : 1;
    kfault::Record(true);
    Files("current", "older");
    kfault::FailAt(call, nth, How::kBusy, 3);
    EXPECT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak")) << kfault::CallName(call);
    EXPECT_EQ(ReadFile("b.bin"), "new");
    EXPECT_EQ(Sleeps(), three) << kfault::CallName(call);

    kfault::ClearCalls();
    Files("current", "older");
    kfault::FailAt(call, nth, How::kBusy, 11);
    KFileReplaceReport report;
    EXPECT_FALSE(KFileReplace("a.bin", "b.bin", "b.bak", &report)) << kfault::CallName(call);
    EXPECT_TRUE(kport::IsHeld(report.error)) << kfault::CallName(call);
    EXPECT_EQ(ReadFile("b.bin"), "current") << kfault::CallName(call);
    const std::vector<unsigned> ms = Sleeps();
    ASSERT_EQ(ms.size(), 10u) << kfault::CallName(call);
    EXPECT_EQ(ms[9], 250u) << kfault::CallName(call);
    kfault::Reset();
  }
  // Other errors are not tried again.
  Files("current", "older");
  kfault::Record(true);
  kfault::FailAt(Call::kRename, 2, How::kError);
  EXPECT_FALSE(KFileReplace("a.bin", "b.bin", "b.bak"));
  EXPECT_TRUE(Sleeps().empty());
}

// Where no hard link can be made (vfat, exFAT, some network mounts) the
// backup is a copy; where not even that works, the replace goes on
// without one and says so, with the error of the step that failed.
TEST_F(ReplaceTest, WithoutHardLinksTheBackupIsACopyOrReportedLost) {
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

  for (Call copy_step : {Call::kSeek, Call::kRead, Call::kCreate, Call::kWrite, Call::kFlush}) {
    Files("current", "older");
    kfault::FailAt(Call::kLink, 1, How::kNoLinks);
    kfault::FailAt(copy_step, 1);
    ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report)) << kfault::CallName(copy_step);
    EXPECT_TRUE(report.backup_lost);
    char text[64];
    kport::ErrorText(report.backup_error, text, sizeof text);
    EXPECT_STREQ(text, "injected I/O error") << kfault::CallName(copy_step);
    EXPECT_EQ(ReadFile("b.bin"), "new");
    EXPECT_EQ(ReadFile("b.bak"), "older");
    EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix") << kfault::CallName(copy_step);
  }
}

// The backup's error is the failing step's own, never an earlier call's;
// a directory flush that fails after a rename leaves the file replaced
// but says it may not survive a power cut.
TEST_F(ReplaceTest, TheReportNamesTheStepsOwnErrorsAndAFlushThatFailed) {
  const struct {
    Call call;
    int nth;
    How how;
    bool backup_lost, not_durable;
  } kCases[] = {
      {Call::kRename, 1, How::kError, true, false},         // the backup's rename
      {Call::kSyncDirectory, 1, How::kError, false, true},  // the backup's flush
      {Call::kSyncDirectory, 2, How::kError, false, true},  // the file's flush
  };
  for (const auto& c : kCases) {
    const std::string row = std::string(kfault::CallName(c.call)) + " " + std::to_string(c.nth);
    Files("current", "older");
    kfault::FailAt(c.call, c.nth, c.how);
    KFileReplaceReport report;
    ASSERT_TRUE(KFileReplace("a.bin", "b.bin", "b.bak", &report)) << row;
    EXPECT_EQ(ReadFile("b.bin"), "new") << row;
    EXPECT_EQ(report.backup_lost, c.backup_lost) << row;
    EXPECT_EQ(report.not_durable, c.not_durable) << row;
    char text[64];
    kport::ErrorText(c.backup_lost ? report.backup_error : report.durable_error, text,
                     sizeof text);
    EXPECT_STREQ(text, "injected I/O error") << row;
    if (!c.backup_lost) {
      EXPECT_EQ(report.backup_error, 0) << row;
    }
    EXPECT_EQ(ScratchFiles(), "b.bak b.bin gorlix") << row;
    kfault::Reset();
  }
}

// What the report says reaches the log: a save whose directory flush
// failed is saved, and may not survive a power cut.
TEST_F(ReplaceTest, ASaveThatMayNotBeDurableIsLoggedSo) {
  KNickSysFile db("gorlix/stat/nicksys.dat");
  db.AddRecord("Alice");
  kfault::FailAt(Call::kSyncDirectory, 1);
  db.SaveDatabase();
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log")
                .find("nicksys.dat saved, but it may not survive a power cut (its directory "
                      "could not be flushed): injected I/O error"),
            std::string::npos)
      << ReadFile("gorlix/stat/nicksys.log");
  KNickSysFile again("gorlix/stat/nicksys.dat");
  EXPECT_EQ(again.record_count(), 1u);
}

// Another writer's temporary, live or an earlier version's, is never
// written, moved or removed; one whose writer died (its lock free, or
// lost in a power cut) is removed by the next save of the file.
TEST_F(ReplaceTest, ASaveRemovesDeadWritersTemporariesAndNoOtherFile) {
  WriteFile("b.bin", "current");
  WriteFile("b.bin.tmp", "fixed name of an earlier version");
  WriteFile("b.bin.4242.tmp", "process id of an earlier version");
  WriteFile("b.bin.0123456789abcdef.tmp", "dead, its lock free");
  WriteFile("b.bin.0123456789abcdef.lock", "");
  WriteFile("b.bin.1111111111111111.tmp", "dead, its lock lost");
  WriteFile("b.bin.2222222222222222.bak.tmp", "dead, the backup's second name");
  WriteFile("b.bin.3333333333333333.lock", "");  // died before its temporary
  KFileTemp live("b.bin");
  ASSERT_TRUE(live.Begin());
  ASSERT_TRUE(live.WriteFully("live", 4));
  const std::string live_path = live.path();
  ASSERT_TRUE(SaveThroughTemporary("b.bin", "current+"));
  EXPECT_EQ(ReadFile("b.bin"), "current+");
  EXPECT_EQ(ReadFile("b.bin.bak"), "current");
  // (The live writer's digits read "*" in the listing.)
  EXPECT_TRUE(Exists(live_path));
  EXPECT_TRUE(Exists(live_path.substr(0, live_path.size() - 4) + ".lock"));
  std::set<std::string> want = {"b.bin",        "b.bin.4242.tmp", "b.bin.bak", "b.bin.*.lock",
                                "b.bin.*.tmp", "b.bin.tmp",      "gorlix"};
  std::string listed;
  for (const std::string& name : want) listed += (listed.empty() ? "" : " ") + name;
  EXPECT_EQ(ScratchFiles(), listed);
  live.Close();  // (Windows lets no one read a file open without sharing)
  EXPECT_EQ(ReadFile(live_path), "live");
}

// Two writers of one process (so of one process id, as two bots in two
// containers or two Wine prefixes can be) never share a temporary: each
// moves only what it wrote.
TEST_F(ReplaceTest, TwoWritersOfOneProcessIdEachMoveOnlyTheirOwn) {
  WriteFile("b.bin", "current");
  {
    KFileTemp first("b.bin");
    KFileTemp second("b.bin");
    ASSERT_TRUE(first.Begin());
    ASSERT_TRUE(second.Begin());
    EXPECT_STRNE(first.path(), second.path());
    ASSERT_TRUE(first.WriteFully("first", 5));
    ASSERT_TRUE(second.WriteFully("second, longer", 14));
    first.Close();
    second.Close();
    ASSERT_TRUE(KFileReplace(second.path(), "b.bin", "b.bin.bak"));
    second.Keep();
    EXPECT_EQ(ReadFile("b.bin"), "second, longer");
    EXPECT_EQ(ReadFile(first.path()), "first");
    ASSERT_TRUE(KFileReplace(first.path(), "b.bin", "b.bin.bak"));
    first.Keep();
    EXPECT_EQ(ReadFile("b.bin"), "first");
    EXPECT_EQ(ReadFile("b.bin.bak"), "second, longer");
  }
  EXPECT_EQ(ScratchFiles(), "b.bin b.bin.bak gorlix");
  // A name that exists is never taken over, whoever made it.
  WriteFile("c.bin", "someone's");
  EXPECT_FALSE(KFile("c.bin").Create());
  EXPECT_EQ(ReadFile("c.bin"), "someone's");
}

// A writer's lock name that another writer's sweep holds (it found a lock
// file made but not yet locked, and takes it for a dead one's) is given
// up for a fresh name, a few times; any other failure ends the save's
// start at once. Nothing is left behind either way.
TEST_F(ReplaceTest, ATemporarysLockNameThatIsHeldIsGivenUpForAFreshOne) {
  const struct {
    How how;
    int times;
    bool begins;
    int tries;
  } kCases[] = {
      {How::kBusy, 1, true, 2},
      {How::kBusy, 3, true, 4},
      {How::kBusy, 4, false, 4},
      {How::kError, 1, false, 1},
  };
  WriteFile("b.bin", "current");
  for (const auto& c : kCases) {
    const std::string what = std::to_string(c.times) + (c.how == How::kBusy ? " held" : " error");
    kfault::Reset();
    kfault::Record(true);
    kfault::FailAt(Call::kLock, 1, c.how, c.times);
    {
      KFileTemp temp("b.bin");
      EXPECT_EQ(temp.Begin(), c.begins) << what;
      std::set<std::string> names;
      for (const kfault::Event& e : kfault::Calls()) {
        if (e.call == Call::kLock) names.insert(e.path);
      }
      EXPECT_EQ(kfault::Count(Call::kLock), c.tries) << what;
      EXPECT_EQ(names.size(), static_cast<std::size_t>(c.tries)) << what << ": a fresh name each";
    }
    EXPECT_EQ(ScratchFiles(), "b.bin gorlix") << what;
  }
}

// The sweep takes only what has this library's form and a dead writer: a
// name of other digits, or another kind of file of a dead writer (a file
// kept aside under its writer's name), stays.
TEST_F(ReplaceTest, TheSweepLeavesEveryNameThatIsNoDeadWritersTemporary) {
  WriteFile("b.bin", "current");
  const std::vector<std::string> kept = {
      "b.bin.0123456789ABCDEF.tmp",    // capitals: not this library's digits
      "b.bin.0123456789abcdeg.tmp",    // not hex
      "b.bin.0123456789abcde.tmp",     // 15 digits
      "b.bin.0123456789abcdef0.tmp",   // 17 digits
      "b.bin.0123456789abcdefX.tmp",   // no dot after the 16th
      "b.bin.fedcba9876543210.other",  // a dead writer's, of another kind
      "b.bin.fedcba9876543210.dat",
  };
  for (const std::string& name : kept) WriteFile(name, "someone's");
  WriteFile("b.bin.fedcba9876543210.lock", "");
  WriteFile("b.bin.fedcba9876543210.tmp", "dead");
  {
    KFileTemp temp("b.bin");
    ASSERT_TRUE(temp.Begin());
  }
  EXPECT_FALSE(Exists("b.bin.fedcba9876543210.tmp"));
  EXPECT_FALSE(Exists("b.bin.fedcba9876543210.lock"));
  for (const std::string& name : kept) EXPECT_EQ(ReadFile(name), "someone's") << name;
}

// With the database missing, a temporary of any save beside it (this
// version's or an earlier one's) may be the only copy: the load refuses
// and says what to do, and no new database is started over it.
TEST_F(ReplaceTest, AMissingDatabaseBesideATemporaryIsNotANewOne) {
  constexpr const char* kDb = "gorlix/stat/nicksys.dat";
  for (const char* leftover : {".tmp", ".bak.tmp", ".4242.tmp", ".bak.4242.tmp",
                               ".0123456789abcdef.tmp", ".0123456789abcdef.bak.tmp",
                               ".0123456789abcdef.last"}) {
    const std::string made = std::string(kDb) + leftover;
    WriteFile(made, "the only good copy");
    {
      KNickSysFile db(kDb);
      EXPECT_TRUE(db.failed()) << leftover;
    }
    EXPECT_FALSE(Exists(kDb)) << leftover;
    EXPECT_EQ(ReadFile(made), "the only good copy") << leftover;
    const std::string log = ReadFile("gorlix/stat/nicksys.log");
    EXPECT_NE(log.find("nicksys.dat not loaded: it is missing, but a temporary of an "
                       "interrupted save is there"),
              std::string::npos)
        << leftover << ": " << log;
    EXPECT_NE(log.find("nicksys check"), std::string::npos) << log;
    EmptyStatDir();
  }
  // A lock file alone holds no data.
  WriteFile(std::string(kDb) + ".0123456789abcdef.lock", "");
  {
    KNickSysFile db(kDb);
    EXPECT_FALSE(db.failed());
  }
  EXPECT_EQ(ScratchFiles("gorlix/stat"), "nicksys.dat");
}

// The order that a power cut depends on, for a writer that flushes its
// temporary before the replace (the database's save does; its power-cut
// states are tests/crashstates_test.cc's): the backup's move is made
// durable before the file's, and the temporary exists only while its
// writer's lock is held.
TEST_F(ReplaceTest, TheBackupIsDurableBeforeTheFileIsReplaced) {
  WriteFile("b.bin", "current");
  kfault::Record(true);
  ASSERT_TRUE(SaveThroughTemporary("b.bin", "current+"));
  std::vector<std::string> steps;
  std::string tmp;
  for (const kfault::Event& e : kfault::Calls()) {
    if (e.call == Call::kCreate) tmp = e.path;
  }
  ASSERT_EQ(tmp.substr(0, 6), "b.bin.");
  const std::string stem = tmp.substr(0, tmp.size() - 4);  // without ".tmp"
  for (const kfault::Event& e : kfault::Calls()) {
    if (e.call == Call::kProbe || e.call == Call::kDelete || e.call == Call::kList) continue;
    std::string step = std::string(kfault::CallName(e.call)) + " " + e.path +
                       (e.path2.empty() ? "" : " " + e.path2);
    for (std::size_t at; (at = step.find(stem)) != std::string::npos;) step.replace(at, stem.size(), "T");
    // (The hold's handle, where the platform has one: POSIX.)
    if (step != "Close b.bin") steps.push_back(step);
  }
  const std::vector<std::string> want = {
      "Lock T.lock",
      "Create T.tmp",
      "CopyOwnership b.bin T.tmp",
      "Write T.tmp",
      "Flush T.tmp",
      "Close T.tmp",
      "Hold b.bin",
      "Link b.bin T.bak.tmp",
      "Rename T.bak.tmp b.bin.bak",
      "SyncDirectory b.bin.bak",
      "Rename T.tmp b.bin",
      "SyncDirectory b.bin",
      "Unlock T.lock",
  };
  EXPECT_EQ(steps, want);
}

}  // namespace

namespace {

// The file layer's own steps where the platform fails them: each ends in a
// failure the caller sees, with no file half made.
using FileStepTest = ScratchTest;

TEST_F(FileStepTest, ACopyForTheBackupThatCannotBeMadeWholeIsNoBackup) {
  for (Call step : {Call::kSeek, Call::kRead}) {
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

TEST_F(FileStepTest, ACreateNeverOpensAnythingThatExists) {
  fs::create_directory("d.tmp");
  EXPECT_FALSE(KFile("d.tmp").Create());
  WriteFile("f.tmp", "left over");
  EXPECT_FALSE(KFile("f.tmp").Create());
  EXPECT_EQ(ReadFile("f.tmp"), "left over");
  KFile fresh("g.tmp");
  EXPECT_TRUE(fresh.Create());
  EXPECT_FALSE(fresh.Create());  // already open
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
    KNickSysFile db(kDb);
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
    KNickSysFile db(kDb);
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
  EXPECT_FALSE(KFile("x.bin").Create());  // exclusive, in memory too
  // A missing file beside its backup is refused here too.
  kfault::SetMemoryFile("gorlix/stat/nicksys.dat.bak", bak);
  ASSERT_TRUE(KFile("gorlix/stat/nicksys.dat").Remove());
  KNickSysFile refused(kDb);
  EXPECT_TRUE(refused.failed());
  EXPECT_FALSE(kfault::MemoryFile("gorlix/stat/nicksys.dat", nullptr));
}

}  // namespace
