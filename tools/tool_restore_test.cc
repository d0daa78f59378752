// restore: the backup goes back in place only when it loads and nothing
// holds the database; the replaced file is kept under a name of its own,
// never over another file; the log records it; and a restore that cannot
// be finished leaves the directory as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "nicksys/kbotlock.h"
#include "nicksys/kfile.h"
#include "nicksys/kport.h"
#include "tests/kport_fault.h"
#include "tools/dbhold.h"
#include "tools/tools.h"
#include "tests/tooltest.h"

namespace {

constexpr const char* kDir = "gorlix/stat";
constexpr const char* kDb = "gorlix/stat/nicksys.dat";
constexpr const char* kBak = "gorlix/stat/nicksys.dat.bak";

class RestoreTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    TestDatabase old_db = RichToolDatabase();
    old_db.records.pop_back();
    old_db.ranking.erase(old_db.ranking.begin());
    current_ = EncodeDatabase(RichToolDatabase());
    backup_ = EncodeDatabase(old_db);
    WriteFile(kDb, current_);
    WriteFile(kBak, backup_);
  }
  int Restore(const std::string& dir = kDir) {
    out_.str("");
    err_.str("");
    return RunRestore(dir, out_, err_);
  }
  // The names of the files kept by restores, in order.
  std::vector<std::string> Kept() {
    static const std::regex kept("nicksys\\.dat\\.before-restore-\\d{8}T\\d{6}Z(-\\d+)?");
    std::vector<std::string> names;
    std::istringstream files(ScratchFiles(kDir));
    for (std::string name; files >> name;) {
      if (std::regex_match(name, kept)) names.push_back(name);
    }
    return names;
  }
  std::string current_;
  std::string backup_;
};

TEST_F(RestoreTest, PutsTheBackupBackAndKeepsTheFileItReplaces) {
  ASSERT_EQ(Restore(), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile(kDb), backup_);
  EXPECT_EQ(ReadFile(kBak), backup_);  // the backup stays
  const std::vector<std::string> kept = Kept();
  ASSERT_EQ(kept.size(), 1u) << ScratchFiles(kDir);
  EXPECT_EQ(ReadFile(std::string(kDir) + "/" + kept[0]), current_);
  const std::string what = Shown("gorlix/stat/nicksys.dat") + " restored from nicksys.dat.bak "
                           "by nicksys restore; the file it replaced is kept as " + kept[0];
  EXPECT_EQ(out_.str(), what + "\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find(what), std::string::npos)
      << ReadFile("gorlix/stat/nicksys.log");
  EXPECT_EQ(ScratchFiles(kDir),
            "nicksys.dat nicksys.dat.bak " + kept[0] + " nicksys.log");  // no temporary

  // A second restore keeps the restored file beside the first one's,
  // never over it, even within the same second.
  WriteFile(kDb, current_ + "x");  // the bot saved since (a trailing byte)
  ASSERT_EQ(Restore(), kExitOk) << err_.str();
  const std::vector<std::string> both = Kept();
  ASSERT_EQ(both.size(), 2u) << ScratchFiles(kDir);
  EXPECT_EQ(ReadFile(std::string(kDir) + "/" + kept[0]), current_);
  const std::string second = both[0] == kept[0] ? both[1] : both[0];
  EXPECT_EQ(ReadFile(std::string(kDir) + "/" + second), current_ + "x");
  EXPECT_EQ(ReadFile(kDb), backup_);
}

TEST_F(RestoreTest, ADatabaseThatWentMissingIsPutBack) {
  std::remove(kDb);
  ASSERT_EQ(Restore("gorlix\\stat\\"), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile(kDb), backup_);
  // Named with the platform's one separator, whichever was given.
  EXPECT_EQ(out_.str(), Shown("gorlix/stat/nicksys.dat") + " restored from nicksys.dat.bak by "
                        "nicksys restore; there was no nicksys.dat to keep\n");
  const std::string said = out_.str().substr(0, out_.str().size() - 1);
  EXPECT_NE(ReadFile(std::string(kDir) + "/nicksys.log").find(" " + said), std::string::npos);
  EXPECT_TRUE(Kept().empty());
}

// Each refusal: its status and message, and the directory as it was. A
// bot that has the database loaded holds the lock beside it; before that
// lock, restore beside a running bot said "restored", and the bot's next
// save put its own database back.
TEST_F(RestoreTest, RefusesABackupThatDoesNotLoadOrADatabaseInUse) {
  enum class Hold { kNone, kFile, kBot };
  kport::ProcessIdentity me;
  kport::ThisProcess(&me);
  const struct {
    const char* what;
    std::string backup;  // "-": none
    Hold hold;
    int status;
    std::string message;
  } cases[] = {
      {"held", "", Hold::kFile, kExitIo,
       Shown(std::string("nicksys restore: gorlix/stat/nicksys.dat: ") + kHeldWords + " (")},
      {"bot", "", Hold::kBot, kExitIo,
       Shown("nicksys restore: gorlix/stat/nicksys.dat: in use by a bot: process " +
             std::to_string(me.id) + " (" + me.program +
             ") holds gorlix/stat/nicksys.lock; stop the bot (or unload the library) and "
             "restore again\n")},
      {"cut", backup_.substr(0, 100), Hold::kNone, kExitBadInput,
       Shown("nicksys restore: gorlix/stat/nicksys.dat.bak: does not load: cut off in section 4")},
      {"foreign", "GIF89a, long enough for the magic to differ", Hold::kNone, kExitBadInput,
       Shown("nicksys restore: gorlix/stat/nicksys.dat.bak: does not load: not a database")},
      {"empty", std::string(), Hold::kNone, kExitBadInput,
       Shown("nicksys restore: gorlix/stat/nicksys.dat.bak: is empty: in its place the library "
             "would start a new, empty database; nothing restored\n")},
      {"missing", "-", Hold::kNone, kExitIo,
       Shown("nicksys restore: gorlix/stat/nicksys.dat.bak: no such file\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(kBak, c.backup.empty() && c.hold != Hold::kNone ? backup_ : c.backup);
    if (c.backup == "-") std::remove(kBak);
    KBotLock bot(kDb);
    if (c.hold == Hold::kBot) {
      ASSERT_EQ(bot.Take(), KBotLock::Result::kTaken);
    }
    const std::string before = ScratchFiles(kDir);
    {
      KFile holder(kDb);
      if (c.hold == Hold::kFile) {
        ASSERT_TRUE(holder.Open(KFile::kModeRead));
      }
      EXPECT_EQ(Restore(), c.status);
    }
    EXPECT_EQ(err_.str().rfind(c.message, 0), 0u) << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(ReadFile(kDb), current_);
    EXPECT_EQ(ScratchFiles(kDir), before);
  }
}

// Where the file system has no hard links the replaced file is kept as a
// copy; a replace that fails leaves the database and the directory as they
// were, the kept name included.
TEST_F(RestoreTest, KeepsACopyWithoutLinksAndUndoesAFailedReplace) {
  kfault::FailAt(kfault::Call::kLink, 1, kfault::How::kNoLinks);
  ASSERT_EQ(Restore(), kExitOk) << err_.str();
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_EQ(ReadFile(std::string(kDir) + "/" + Kept()[0]), current_);
  EXPECT_EQ(ReadFile(kDb), backup_);

  WriteFile(kDb, current_);
  for (std::string kept : Kept()) std::remove((std::string(kDir) + "/" + kept).c_str());
  const std::string before = ScratchFiles(kDir);
  kfault::FailAt(kfault::Call::kRename, 1, kfault::How::kError, 20);
  EXPECT_EQ(Restore(), kExitIo);
  kfault::FailAt(kfault::Call::kRename, 0);
  EXPECT_EQ(err_.str().rfind(Shown("nicksys restore: gorlix/stat/nicksys.dat: cannot be replaced: "),
                             0),
            0u)
      << err_.str();
  EXPECT_NE(err_.str().find("; nothing restored\n"), std::string::npos) << err_.str();
  EXPECT_EQ(ReadFile(kDb), current_);
  EXPECT_EQ(ScratchFiles(kDir), before);

  // The new file cannot be written: the message names the database, not
  // its temporary, and nothing is left.
  kfault::FailAt(kfault::Call::kWrite, 1);
  EXPECT_EQ(Restore(), kExitIo);
  EXPECT_EQ(err_.str().rfind(Shown("nicksys restore: gorlix/stat/nicksys.dat: cannot be written: "),
                             0),
            0u)
      << err_.str();
  EXPECT_EQ(ReadFile(kDb), current_);
  EXPECT_EQ(ScratchFiles(kDir), before);
}

// The bot's folder names the database's below it; an empty name names no
// folder (it would be the root's nicksys.dat).
TEST_F(RestoreTest, TakesTheBotsFolderAndRefusesAnEmptyName) {
  ASSERT_EQ(Restore("."), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile(kDb), backup_);
  EXPECT_EQ(Kept().size(), 1u);
  EXPECT_EQ(out_.str().rfind(Shown("./gorlix/stat/nicksys.dat") + " restored from nicksys.dat.bak", 0),
            0u)
      << out_.str();

  const std::string before = ScratchFiles(kDir);
  EXPECT_EQ(Restore(""), kExitIo);
  EXPECT_EQ(err_.str(), "nicksys restore: no folder given: name the database's folder "
                        "(gorlix/stat) or the bot's folder that holds it\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(ScratchFiles(kDir), before);
}

// A database's name that cannot be looked at (here the folder given is a
// file) is refused with the system's own reason, and nothing is touched.
TEST_F(RestoreTest, ANameThatCannotBeLookedAtIsRefusedWithItsReason) {
  const std::string before = ScratchFiles(kDir);
  EXPECT_EQ(Restore(kDb), kExitIo);
  const std::string head =
      Shown("nicksys restore: gorlix/stat/nicksys.dat/nicksys.dat: cannot be looked at: ");
  const std::string message = err_.str();
  EXPECT_EQ(message.rfind(head, 0), 0u) << message;
  ASSERT_GT(message.size(), head.size() + 1) << message;  // a reason follows
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;  // one line
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(ReadFile(kDb), current_);
  EXPECT_EQ(ScratchFiles(kDir), before);
}

// A kept name that cannot be made is refused with the system's own reason
// for it, not the reason of a later look at the name, and nothing is left.
TEST_F(RestoreTest, AKeptNameThatCannotBeMadeIsRefusedWithItsReason) {
  const std::string before = ScratchFiles(kDir);
  kfault::FailAt(kfault::Call::kLink, 1);
  kfault::FailAt(kfault::Call::kCreate, 2);  // after the new file's temporary
  EXPECT_EQ(Restore(), kExitIo);
  kfault::Reset();
  EXPECT_NE(err_.str().find(": cannot be created: injected I/O error; nothing restored\n"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(ReadFile(kDb), current_);
  EXPECT_EQ(ScratchFiles(kDir), before);
}

// Whichever call of the port fails, a restore that does not finish leaves
// the directory as it was: no kept name, no temporary, no lock.
TEST_F(RestoreTest, AFailureAtAnyStepLeavesNothingBehind) {
  auto undo = [&] {
    WriteFile(kDb, current_);
    for (const std::string& kept : Kept()) std::remove((std::string(kDir) + "/" + kept).c_str());
  };
  kfault::Record(true);
  ASSERT_EQ(Restore(), kExitOk) << err_.str();
  const int calls = static_cast<int>(kfault::Calls().size());
  kfault::Record(false);
  undo();
  const std::string before = ScratchFiles(kDir);  // with the log of that run
  int failed = 0;
  for (int nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE(nth);
    undo();
    kfault::FailAnyAt(nth);
    const int status = Restore();
    kfault::FailAnyAt(0);
    if (status == kExitOk) continue;  // a failure the restore went past
    ++failed;
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(ReadFile(kDb), current_);
    EXPECT_EQ(ScratchFiles(kDir), before) << err_.str();
  }
  EXPECT_GT(failed, 5);
}

// A kept name that cannot be removed again after a failed replace (on
// Windows a second name of a file that is read-only or held) is named, so
// that nothing is left behind unsaid.
TEST_F(RestoreTest, AKeptNameLeftAfterAFailedReplaceIsNamed) {
  kfault::FailAt(kfault::Call::kRename, 1, kfault::How::kError, 20);
  kfault::FailAt(kfault::Call::kDelete, 1);
  EXPECT_EQ(Restore(), kExitIo);
  kfault::Reset();
  ASSERT_EQ(Kept().size(), 1u);
  const std::string left = Shown("gorlix/stat/") + Kept()[0];
  EXPECT_NE(err_.str().find("; " + left + " is left, as it cannot be removed: injected I/O "
                            "error; nothing restored\n"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(ReadFile(kDb), current_);
}

}  // namespace
