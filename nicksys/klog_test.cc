// The operator's log, and the events of the database that go to it: loads
// refused or failed (the file left untouched), saves and write-backs that
// failed, backups not kept. Normal operation logs nothing.
#include "nicksys/klog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>

#include "nicksys/kbuffile.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kport.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using kfault::Call;

constexpr const char* kDb = "gorlix/stat/nicksys.dat";
constexpr const char* kLog = "gorlix/stat/nicksys.log";

using LogTest = ScratchTest;

// Lines end as the platform's text files do: CR LF on Windows.
TEST_F(LogTest, EachEventIsOneLineWithTheLocalTime) {
  KLogEvent("gorlix\\stat\\nicksys.dat", "first\nevent");
  KLogEvent(kDb, "second\r\nevent\rof two");
  const std::string log = ReadFile(kLog);
  const std::string end = kport::LineEnd();
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d \[\d+:\d+\] first event)" + end +
                        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d \[\d+:\d+\] second  event of two)" +
                        end);
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

// A reader tells this process's lines from every other's (another bot's,
// a tool's, an older library's without a writer) and the events by the
// words the library logs them in.
TEST_F(LogTest, AReaderTellsItsOwnLinesAndTheirEvents) {
  const std::string db = "gorlix\\stat\\nicksys.dat ";
  const struct {
    std::string message;
    KLogKind kind;
    bool held;
  } events[] = {
      {db + kLogNotLoaded + ": " + KBufFile::kHeldByAnother, KLogKind::kNotLoaded, true},
      {db + kLogNotLoaded + ": " + kLogInUseByBot + ", process 7", KLogKind::kNotLoaded, true},
      {db + kLogNotLoaded + ": out of memory", KLogKind::kNotLoaded, false},
      {db + kLogNotSaved + ": write: No space left on device", KLogKind::kNotSaved, false},
      {db + kLogNotSavedAtUnload + ": flush: x", KLogKind::kNotSaved, false},
      {db + kLogNewNotSaved + ": create: x", KLogKind::kNotSaved, false},
      {db + kLogFailed + ": during addrec (out of memory)", KLogKind::kNotSaved, false},
      {db + kLogNotSavedForeign + ": it is not the file", KLogKind::kNotSaved, false},
      {db + "is not the file this bot last loaded or saved: it is kept as x", KLogKind::kOther,
       false},
      {db + "saved, but its backup (.bak) could not be kept", KLogKind::kOther, false},
      {"d/nicksys.dat restored from nicksys.dat.bak by nicksys restore", KLogKind::kOther, false},
  };
  for (const auto& e : events) {
    fs::remove(kLog);
    KLogEvent(kDb, e.message.c_str());
    std::string line = ReadFile(kLog);
    line.erase(line.find_last_not_of("\r\n") + 1);
    const KLogLine read = KLogReadLine(line);
    EXPECT_TRUE(read.ours) << line;
    EXPECT_EQ(read.kind, e.kind) << line;
    EXPECT_EQ(read.held, e.held) << line;
    EXPECT_EQ(read.message, e.message);
    // The same line from another process, or from no known writer.
    const std::size_t writer = line.find(' ') + 1;
    const std::size_t writer_end = line.find("] ");
    for (const std::string& other :
         {line.substr(0, writer) + "[1:1] " + line.substr(writer_end + 2),
          line.substr(0, writer) + line.substr(writer_end + 2)}) {
      const KLogLine theirs = KLogReadLine(other);
      EXPECT_FALSE(theirs.ours) << other;
      EXPECT_EQ(theirs.message, e.message) << other;
    }
  }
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
  // A log whose size cannot be read is moved aside; one that cannot be
  // opened is skipped.
  fs::remove(std::string(kLog) + ".1");
  kfault::FailAt(Call::kSize, 1);
  KLogEvent(kDb, "one");
  EXPECT_NE(ReadFile(std::string(kLog) + ".1").find("the event that does not fit"),
            std::string::npos);
  EXPECT_NE(ReadFile(kLog).find("one"), std::string::npos);
  fs::remove(kLog);
  kfault::FailAt(Call::kOpen, 1);
  KLogEvent(kDb, "two");
  EXPECT_FALSE(Exists(kLog));
}

// The log takes lines up to its limit exactly, and moves aside at the
// first line that would pass it.
TEST_F(LogTest, ALogFillsToItsLimitBeforeItMovesAside) {
  KLogEvent(kDb, "m");
  const std::size_t line = ReadFile(kLog).size();
  WriteFile(kLog, std::string(kLogLimitBytes - line, 'x'));
  KLogEvent(kDb, "m");
  EXPECT_FALSE(Exists(std::string(kLog) + ".1"));
  EXPECT_EQ(ReadFile(kLog).size(), kLogLimitBytes);
  KLogEvent(kDb, "m");
  EXPECT_EQ(ReadFile(std::string(kLog) + ".1").size(), kLogLimitBytes);
  EXPECT_EQ(ReadFile(kLog).size(), line);
}

// The writer that moves a full log aside holds its lock; another writer
// that finds it held waits briefly, then puts its line in the full log
// rather than lose it or wait on.
TEST_F(LogTest, AFullLogWhoseMoveIsHeldUpStillTakesTheLine) {
  const std::string full(kLogLimitBytes - 10, 'x');
  WriteFile(kLog, full);
  kport::Handle mover;
  ASSERT_TRUE(kport::OpenAppend(kLog, &mover));
  ASSERT_TRUE(kport::TryLock(mover));
  KLogEvent(kDb, "while another moves it");
  kport::Close(mover);
  EXPECT_FALSE(Exists(std::string(kLog) + ".1"));
  EXPECT_EQ(ReadFile(kLog).substr(0, full.size()), full);
  EXPECT_NE(ReadFile(kLog).find(std::string("while another moves it") + kport::LineEnd()), std::string::npos);
}

// The move aside of a full log, each way it can go otherwise than planned:
// the line is never lost, and the log moved aside before (by the writer
// that held the lock) is never replaced by a newer one.
TEST_F(LogTest, AFullLogsMoveAsideThatGoesWrongKeepsTheLineAndTheOldLog) {
  const std::string full(kLogLimitBytes - 10, 'x');
  const std::string old_log = std::string(kLog) + ".1";
  const std::string line = std::string("the event") + kport::LineEnd();
  kport::Handle mover = kport::kNoHandle;
  const struct {
    const char* what;
    std::function<void()> arm;
    std::string log;  // what the log holds before the new line ("-": no log)
    std::string old;  // what the log moved aside holds before it ("-": none)
    bool line_in_old;
  } kCases[] = {
      {"another writer moved it aside while this one waited for the lock",
       [&] {
         ASSERT_TRUE(kport::OpenAppend(kLog, &mover));
         ASSERT_TRUE(kport::TryLock(mover));
         kfault::BeforeCall(Call::kSleep, 1, [&] {
           kport::Close(mover);  // (lets go of the lock)
           fs::rename(kLog, old_log);
           WriteFile(kLog, "fresh\n");
         });
       },
       "fresh\n", full, false},
      {"the log cannot be opened again under the lock",
       [] { kfault::FailAt(Call::kOpen, 2); }, full, "-", false},
      {"the move fails", [] { kfault::FailAt(Call::kRename, 1); }, full, "-", false},
      {"the new log cannot be made", [] { kfault::FailAt(Call::kOpen, 3); }, "-", full, true},
  };
  // `bytes` is `before` and one line, the event's (the full log is told
  // apart by its size alone, so that a failure prints no megabyte).
  const auto before_and_line = [&](const std::string& bytes, const std::string& before) {
    if (bytes.size() <= before.size() || bytes.compare(0, before.size(), before) != 0) {
      return false;
    }
    const std::string added = bytes.substr(before.size());
    return added.size() > line.size() && added.compare(added.size() - line.size(),
                                                       line.size(), line) == 0 &&
           added.find('\n') == added.size() - 1;
  };
  for (const auto& c : kCases) {
    fs::remove(old_log);
    WriteFile(kLog, full);
    c.arm();
    KLogEvent(kDb, "the event");
    kfault::Reset();
    const std::string log = Exists(kLog) ? ReadFile(kLog) : "-";
    const std::string old = Exists(old_log) ? ReadFile(old_log) : "-";
    if (c.line_in_old) {
      EXPECT_TRUE(before_and_line(old, c.old)) << c.what << ": " << old.size() << " bytes";
      EXPECT_TRUE(log == c.log) << c.what << ": " << log.size() << " bytes";
    } else {
      EXPECT_TRUE(before_and_line(log, c.log)) << c.what << ": " << log.size() << " bytes";
      EXPECT_TRUE(old == c.old) << c.what << ": " << old.size() << " bytes";
    }
  }
}

// A reader's look at the log tells each thing it can find apart, and a
// step the platform fails is an unreadable log or a shorter read, never
// bytes from somewhere else.
TEST_F(LogTest, AReadersLookTellsWhatItFoundAndWhatItCouldNotRead) {
  const std::string bytes = "line one\nline two\n";
  const std::function<void()> log = [&] { WriteFile(kLog, bytes); };
  constexpr Call kNone = Call::kCount;
  const struct {
    const char* what;
    std::function<void()> make;
    Call fails;
    std::uint64_t from;
    KLogLook look;
    std::string read;
    std::uint64_t size;
  } kCases[] = {
      {"from the start", log, kNone, 0, KLogLook::kRead, bytes, 18},
      {"from a line", log, kNone, 9, KLogLook::kRead, "line two\n", 18},
      {"from its end", log, kNone, 18, KLogLook::kRead, "", 18},
      {"missing", [] {}, kNone, 0, KLogLook::kMissing, "", 0},
      {"a directory", [] { fs::create_directory(kLog); }, kNone, 0, KLogLook::kNotRegular, "", 0},
      {"a second name", [&] {
         WriteFile("elsewhere.txt", bytes);
         ASSERT_TRUE(kport::Link("elsewhere.txt", kLog));
       }, kNone, 0, KLogLook::kLinked, "", 0},
      {"the open fails", log, Call::kOpen, 0, KLogLook::kUnreadable, "", 0},
      {"the size cannot be read", log, Call::kSize, 0, KLogLook::kUnreadable, "", 0},
      {"the seek fails", log, Call::kSeek, 9, KLogLook::kRead, "", 18},
      {"the read fails", log, Call::kRead, 0, KLogLook::kRead, "", 18},
  };
  for (const auto& c : kCases) {
    fs::remove_all(kLog);
    c.make();
    if (c.fails != kNone) kfault::FailAt(c.fails, 1);
    std::string read = "stale";
    std::uint64_t size = 99;
    EXPECT_EQ(KLogReadFrom(kLog, c.from, &read, &size), c.look) << c.what;
    kfault::Reset();
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
  }
}

// Another program reading the log (the host, an editor; on Windows they
// share reading and writing, not deleting) keeps no line out of it.
TEST_F(LogTest, ALogThatIsBeingReadStillTakesTheLine) {
  KLogEvent(kDb, "first");
  std::ifstream reader(kLog, std::ios::binary);
  ASSERT_TRUE(reader);
  KLogEvent(kDb, "second");
  EXPECT_NE(ReadFile(kLog).find(std::string("second") + kport::LineEnd()), std::string::npos);
}

// A log that is not a regular file with one name takes no line, and the
// host can learn why; a missing log is no refusal, and is not created by
// asking.
TEST_F(LogTest, ALogThatIsNoFileOfItsOwnIsRefusedAndSaysWhy) {
  char why[256] = "unchanged";
  EXPECT_TRUE(KLogUsable(kDb, why, sizeof why));
  EXPECT_STREQ(why, "");
  EXPECT_FALSE(Exists(kLog));
  KLogEvent(kDb, "a line");
  EXPECT_TRUE(KLogUsable(kDb, why, sizeof why));

  const struct {
    const char* what;
    bool link;  // a second name of another file; else a directory
    std::string why;  // the log named with the platform's separator
  } kCases[] = {
      {"hard link", true,
       Shown("gorlix/stat/nicksys.log: has 2 names (a hard link to another file), so nothing is "
             "logged")},
      {"directory", false,
       Shown("gorlix/stat/nicksys.log: not a regular file, so nothing is logged")},
  };
  for (const auto& c : kCases) {
    fs::remove_all(kLog);
    if (c.link) {
      WriteFile("elsewhere.txt", "another file\n");
      ASSERT_TRUE(kport::Link("elsewhere.txt", kLog)) << c.what;
    } else {
      fs::create_directory(kLog);
    }
    KLogEvent(kDb, "must not land");
    EXPECT_FALSE(KLogUsable(kDb, why, sizeof why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    if (c.link) {
      EXPECT_EQ(ReadFile("elsewhere.txt"), "another file\n");
    } else {
      EXPECT_TRUE(fs::is_directory(kLog));
    }
    char cut[8];
    EXPECT_FALSE(KLogUsable(kDb, cut, sizeof cut)) << c.what;
    EXPECT_EQ(cut, Shown("gorlix/"));
  }
  // A log the platform will not open says the platform's reason.
  fs::remove_all(kLog);
  KLogEvent(kDb, "a line");
  kfault::FailAt(Call::kOpen, 1);
  EXPECT_FALSE(KLogUsable(kDb, why, sizeof why));
  EXPECT_EQ(why, Shown("gorlix/stat/nicksys.log") +
                     ": cannot be opened (injected I/O error), so nothing is logged");
}

TEST_F(LogTest, TheLogLivesInTheDatabasesDirectoryInEitherSlashForm) {
  const std::string s(1, kport::Separator());  // as messages name the log
  const struct {
    const char* db;
    std::string log;
  } kCases[] = {
      {"a/b\\c.dat", "a" + s + "b" + s + "nicksys.log"},
      {"a\\b/c.dat", "a" + s + "b" + s + "nicksys.log"},
      {"c.dat", "nicksys.log"},
      {"/c.dat", s + "nicksys.log"},
  };
  for (const auto& c : kCases) {
    char path[64];
    KLogPath(c.db, path, sizeof path);
    EXPECT_EQ(path, c.log) << c.db;
  }
  char path[64] = "unchanged";
  KLogPath("a/b\\c.dat", path, 0);
  EXPECT_STREQ(path, "unchanged");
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
    KNickSysFile db(kDb);
    db.AddRecord("Alice");
    db.SaveDatabase();
    db.SaveDatabase();
    db.LogFailedDuring("savedata");  // not failed: nothing to say
  }
  KNickSysFile again(kDb);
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
      KNickSysFile db(kDb);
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
    EmptyStatDir();
  }
  // With nothing there at all, a new database starts.
  KNickSysFile db(kDb);
  EXPECT_FALSE(db.failed());
  EXPECT_TRUE(Exists(kDb));
}

// What the platform refuses during the load fails it, untouched.
TEST_F(DbLogTest, ALoadThePlatformRefusesIsLoggedWithTheReason) {
  {
    KNickSysFile db(kDb);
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
      KNickSysFile db(kDb);
      EXPECT_TRUE(db.failed()) << kfault::CallName(call);
    }
    kfault::FailAt(call, 0);
    EXPECT_EQ(ReadFile(kDb), saved) << kfault::CallName(call);
    EXPECT_TRUE(OneLineWith({"not loaded", reason, "left untouched"}))
        << kfault::CallName(call) << ": " << Log();
  }
  fs::remove(kLog);
  WriteFile(kDb, "not a database at all");
  { KNickSysFile db(kDb); }
  EXPECT_TRUE(OneLineWith({"not loaded", "nicksys check", "left untouched"})) << Log();
  EXPECT_EQ(ReadFile(kDb), "not a database at all");
}

// A refused load says what to do next, restoring the backup first where
// there is one, as info does; every path in the line, however the caller
// wrote it, has the platform's one separator.
TEST_F(DbLogTest, ARefusedLoadSaysTheNextStepWithOneSeparator) {
  const std::string s(1, kport::Separator());
  const std::string dir = "gorlix" + s + "stat", db = dir + s + "nicksys.dat";
  const std::string restore = "nicksys restore " + dir + " puts nicksys.dat.bak back in its place";
  const std::string check = "nicksys check " + db + " lists every fault; nicksys info " + db +
                            " tells the first";
  const struct {
    const char* what;
    const char* current;  // the file's bytes; null: missing, "/": a directory
    bool backup;
    std::string says;
  } kCases[] = {
      {"not a database", "junk", false, "it is not a database this library reads: " + check},
      {"not a database, with a backup", "junk", true,
       "it is not a database this library reads: " + restore + " and keeps this file (nicksys "
       "diff " + db + " " + db + ".bak shows what that changes); " + check},
      {"missing, with a backup", nullptr, true,
       "it is missing, but its backup nicksys.dat.bak is there: " + restore + " (nicksys check " +
           db + ".bak lists every fault of it); to start a new database, move nicksys.dat.bak "
           "away"},
      {"a directory, with a backup", "/", true,
       "it is not a regular file (a directory, FIFO, device or symbolic link): move it away; "
       "then " + restore},
  };
  for (const auto& c : kCases) {
    EmptyStatDir();
    if (c.current != nullptr && std::string(c.current) == "/") {
      fs::create_directory(kDb);
    } else if (c.current != nullptr) {
      WriteFile(kDb, c.current);
    }
    if (c.backup) WriteFile(std::string(kDb) + ".bak", "a backup");
    { KNickSysFile refused("gorlix\\stat/nicksys.dat"); }
    const std::string log = Log();
    EXPECT_NE(log.find(" " + db + " not loaded: " + c.says + "; the file was left untouched"),
              std::string::npos)
        << c.what << "\n" << log;
    EXPECT_EQ(log.find(kport::Separator() == '/' ? '\\' : '/'), std::string::npos)
        << c.what << "\n" << log;
  }
  // A database named without a directory (the tools run in the bot's
  // folder) is restored in ".", not in a directory of no name.
  WriteFile("nicksys.dat", "junk");
  WriteFile("nicksys.dat.bak", "a backup");
  { KNickSysFile refused("nicksys.dat"); }
  EXPECT_NE(ReadFile("nicksys.log").find("nicksys restore . puts nicksys.dat.bak back in its place"),
            std::string::npos)
      << ReadFile("nicksys.log");
}

TEST_F(DbLogTest, AFailedSaveOrWriteBackIsLoggedWithTheStepAndTheError) {
  KNickSysFile db(kDb);
  db.AddRecord("Alice");
  kfault::FailAt(Call::kWrite, 1);
  db.SaveDatabase();
  EXPECT_FALSE(db.failed());
  EXPECT_TRUE(OneLineWith({"nicksys.dat not saved", "write", "injected I/O error"})) << Log();
  fs::remove(kLog);
  {
    KNickSysFile other(kDb);
    other.AddRecord("Bob");
    fs::remove(kDb);  // the unload's write-back has the last save to put back
    kfault::FailAt(Call::kRename, 1);
  }
  EXPECT_TRUE(OneLineWith({"not saved at unload", "replace", "injected I/O error"})) << Log();
}

TEST_F(DbLogTest, ABackupThatCannotBeKeptIsLoggedAndTheSaveGoesOn) {
  KNickSysFile db(kDb);
  db.AddRecord("Alice");
  fs::create_directories(std::string(kDb) + ".bak/full");
  db.SaveDatabase();
  EXPECT_TRUE(OneLineWith({"saved, but its backup", "could not be kept"})) << Log();
  KNickSysFile again(kDb);
  EXPECT_EQ(again.FindRecord("Alice"), 0);
}

}  // namespace
