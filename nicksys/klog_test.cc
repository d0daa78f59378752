// The operator's log, and the events of the database that go to it: loads
// refused or failed (the file left untouched), saves and write-backs that
// failed, backups not kept. Normal operation logs nothing.
#include "nicksys/klog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "nicksys/knicksysfile.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using kfault::Call;

constexpr const char* kDb = "gorlix/stat/nicksys.dat";
constexpr const char* kLog = "gorlix/stat/nicksys.log";

using LogTest = ScratchTest;

TEST_F(LogTest, EachEventIsOneLineWithTheLocalTime) {
  KLogEvent("gorlix\\stat\\nicksys.dat", "first\nevent");
  KLogEvent(kDb, "second");
  const std::string log = ReadFile(kLog);
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d first event
\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d second
)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(LogTest, AFullLogMovesAsideAndAnUnwritableOneIsSkipped) {
  const std::string full(kLogLimitBytes - 10, 'x');
  WriteFile(kLog, full);
  WriteFile(std::string(kLog) + ".1", "oldest");
  KLogEvent(kDb, "the event that does not fit");
  EXPECT_EQ(ReadFile(std::string(kLog) + ".1"), full);
  EXPECT_NE(ReadFile(kLog).find("the event that does not fit"), std::string::npos);
  EXPECT_LT(ReadFile(kLog).size(), 100u);

  KLogEvent("no/such/dir/nicksys.dat", "nowhere to go");  // skipped, no crash
  fs::remove(kLog);
  fs::create_directory(kLog);
  KLogEvent(kDb, "a directory in the way");
  EXPECT_TRUE(fs::is_directory(kLog));
}

class DbLogTest : public ScratchTest {
 protected:
  std::string Log() const { return ReadFile(kLog); }
  // True when the log has exactly one line, holding every word of `words`.
  bool OneLineWith(std::initializer_list<const char*> words) const {
    const std::string log = Log();
    if (log.empty() || log.find('\n') != log.size() - 1) return false;
    for (const char* w : words) {
      if (log.find(w) == std::string::npos) return false;
    }
    return true;
  }
};

TEST_F(DbLogTest, NormalOperationLogsNothing) {
  {
    KNickSysFile db(kDb, 1000);
    db.AddRecord("Alice");
    db.SaveDatabase();
    db.SaveDatabase();
    db.LogFailedDuring("savedata");  // not failed: nothing to say
  }
  KNickSysFile again(kDb, 1000);
  EXPECT_FALSE(again.failed());
  EXPECT_FALSE(Exists(kLog));
}

// A missing file beside its backup or a leftover is a database gone
// missing: nothing is created, the backup stays, and the log says why.
// Where the path is no regular file the load is refused the same way.
TEST_F(DbLogTest, ALoadThatMustNotStartAfreshFailsAndSaysWhy) {
  const std::string bak = std::string(kDb) + ".bak";
  const struct {
    const char* make;  // the file made beside the missing database
    bool directory;
    const char* reason;
  } kCases[] = {
      {".bak", false, "backup"},
      {".tmp", false, "temporary"},
      {".bak.tmp", false, "temporary"},
      {"", true, "not a regular file"},
  };
  for (const auto& c : kCases) {
    const std::string made = std::string(kDb) + c.make;
    if (c.directory) {
      fs::create_directory(made);
    } else {
      WriteFile(made, "the only good copy");
    }
    {
      KNickSysFile db(kDb, 1000);
      EXPECT_TRUE(db.failed()) << c.make;
      db.AddRecord("Lost");
      db.SaveDatabase();
    }
    EXPECT_EQ(c.directory, fs::is_directory(kDb)) << c.make;
    if (!c.directory) {
      EXPECT_EQ(ReadFile(made), "the only good copy") << c.make;
    }
    EXPECT_TRUE(OneLineWith({"nicksys.dat not loaded", c.reason, "left untouched"}))
        << c.make << ": " << Log();
    fs::remove_all("gorlix/stat");
    fs::create_directories("gorlix/stat");
  }
  // With nothing there at all, a new database starts.
  KNickSysFile db(kDb, 1000);
  EXPECT_FALSE(db.failed());
  EXPECT_TRUE(Exists(kDb));
}

// What the platform refuses during the load fails it, untouched.
TEST_F(DbLogTest, ALoadThePlatformRefusesIsLoggedWithTheReason) {
  {
    KNickSysFile db(kDb, 1000);
    db.AddRecord("Alice");
    db.SaveDatabase();
  }
  const std::string saved = ReadFile(kDb);
  for (auto [call, reason] : {std::pair{Call::kOpen, "cannot be opened"},
                              {Call::kSize, "size cannot be read"},
                              {Call::kRead, "cannot be read"},
                              {Call::kProbe, "cannot be looked at"}}) {
    fs::remove(kLog);
    kfault::FailAt(call, 1);
    {
      KNickSysFile db(kDb, 1000);
      EXPECT_TRUE(db.failed()) << kfault::CallName(call);
    }
    kfault::FailAt(call, 0);
    EXPECT_EQ(ReadFile(kDb), saved) << kfault::CallName(call);
    EXPECT_TRUE(OneLineWith({"not loaded", reason, "left untouched"}))
        << kfault::CallName(call) << ": " << Log();
  }
  fs::remove(kLog);
  WriteFile(kDb, "not a database at all");
  { KNickSysFile db(kDb, 1000); }
  EXPECT_TRUE(OneLineWith({"not loaded", "nicksys check", "left untouched"})) << Log();
  EXPECT_EQ(ReadFile(kDb), "not a database at all");
}

TEST_F(DbLogTest, AFailedSaveOrWriteBackIsLoggedWithTheStepAndTheError) {
  KNickSysFile db(kDb, 1000);
  db.AddRecord("Alice");
  kfault::FailAt(Call::kWrite, 1);
  db.SaveDatabase();
  EXPECT_FALSE(db.failed());
  EXPECT_TRUE(OneLineWith({"nicksys.dat not saved", "write", "injected I/O error"})) << Log();
  fs::remove(kLog);
  {
    KNickSysFile other(kDb, 1000);
    other.AddRecord("Bob");
    kfault::FailAt(Call::kFlush, 1);
  }  // the unload's write-back fails once and is tried once more
  EXPECT_TRUE(OneLineWith({"not saved at unload", "flush", "injected I/O error"})) << Log();
}

TEST_F(DbLogTest, ABackupThatCannotBeKeptIsLoggedAndTheSaveGoesOn) {
  KNickSysFile db(kDb, 1000);
  db.AddRecord("Alice");
  fs::create_directories(std::string(kDb) + ".bak/full");
  db.SaveDatabase();
  EXPECT_TRUE(OneLineWith({"saved, but its backup", "could not be kept"})) << Log();
  KNickSysFile again(kDb, 1000);
  EXPECT_EQ(again.FindRecord("Alice"), 0);
}

}  // namespace
