// The save and the unload's write-back: the image streams to disk in
// blocks with the bytes of the whole-image writer, nothing of it stays in
// memory, the unload writes nothing over an unchanged file, and a file that
// another program deleted, replaced or wrote into ends as the write-back
// promises, with that program's file kept under a name of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using kfault::Call;

class WriteBackTest : public ScratchTest {
 protected:
  // The record count of the file at `path`, or -1 when it is missing or
  // does not load.
  static int RecordsIn(const std::string& path) {
    return Exists(path) ? RecordsOf(ReadFile(path)) : -1;
  }
  // The one file beside the database whose name ends in `suffix`, or "".
  static std::string Beside(const std::string& suffix) {
    const std::vector<std::string> names = NamesEnding(kStatDir, suffix);
    EXPECT_LE(names.size(), 1u) << "two files end in " << suffix;
    return names.empty() ? "" : "gorlix/stat/" + names.front();
  }
  static std::string LogText() { return ReadFile("gorlix/stat/nicksys.log"); }
};

// The save streams through a block of the chunk size: in blocks of every
// size down to a byte it writes the bytes of the independent encoder, and
// a changed database (records added, one deleted and squeezed out, a
// ranking) the same bytes whatever the block, which load back and save
// again unchanged.
TEST_F(WriteBackTest, TheStreamedSaveWritesTheSameBytesInBlocksOfAnySize) {
  const std::string rich = EncodeDatabase(RichDatabase());
  std::string changed;  // the changed database's file, at the first block size
  for (std::uint32_t block : {KBufFile::kDefaultChunkBytes, 1u, 7u, 64u, 4096u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    EmptyStatDir();
    WriteFile(kDbPath, rich);
    {
      KNickSysFile db(kDbPath, block);
      ASSERT_FALSE(db.failed());
      db.SaveDatabase();
      EXPECT_EQ(ReadFile(kDbPath), rich);
      for (int i = 0; i < 50; ++i) db.AddRecord(("player" + std::to_string(i)).c_str());
      db.DeleteRecord("player3");
      db.SetStat("player7", 0, 5);
      db.Sort(0);
      db.SaveDatabase();
    }
    if (changed.empty()) changed = ReadFile(kDbPath);
    EXPECT_EQ(ReadFile(kDbPath), changed);
    {
      KNickSysFile again(kDbPath, block);
      EXPECT_EQ(again.record_count(), RichDatabase().records.size() + 49);
      again.SaveDatabase();
    }
    EXPECT_EQ(ReadFile(kDbPath), changed);
  }
}

// The unload of a database whose file still holds the last save writes
// nothing at all, stamps and second name aside.
TEST_F(WriteBackTest, AnUnchangedFileIsNotWrittenAtUnload) {
  {
    KNickSysFile db(kDbPath);
    db.AddRecord("Alice");
    db.SaveDatabase();
  }
  const std::string saved = ReadFile(kDbPath);
  const std::string bak = ReadFile(kBakPath);
  fs::file_time_type when;
  {
    auto db = std::make_unique<KNickSysFile>(kDbPath);
    db->AddRecord("unsaved");
    when = fs::last_write_time(kDbPath);
    kfault::Record(true);
    db.reset();
  }
  for (const kfault::Event& e : kfault::Calls()) {
    const bool writes = e.call == Call::kWrite || e.call == Call::kCreate ||
                        e.call == Call::kRename || e.call == Call::kLink ||
                        e.call == Call::kCopyOwnership;
    EXPECT_FALSE(writes) << kfault::CallName(e.call) << " " << e.path << " " << e.path2;
  }
  kfault::Record(false);
  EXPECT_EQ(ReadFile(kDbPath), saved);
  EXPECT_EQ(ReadFile(kBakPath), bak);
  EXPECT_EQ(fs::last_write_time(kDbPath), when);
  EXPECT_EQ(ScratchFiles("gorlix/stat"), "nicksys.dat nicksys.dat.bak");
}

// What another program did to the file between the last save and the
// unload, and what the unload leaves: the last save in place where it
// survives anywhere, the other program's file under a name of its own, the
// backup alone.
TEST_F(WriteBackTest, TheUnloadPutsTheLastSaveBackAndKeepsAnotherProgramsFile) {
  struct Case {
    const char* what;
    void (*change)(const std::string& foreign);  // what the other program does
    int dat_records;      // records of the file at the path afterwards
    int other_records;    // of the kept ".other" file, -2 for none
    int current_records;  // of the bot's state kept as ".current", -2 for none
  };
  static const Case kCases[] = {
      {"deleted", [](const std::string&) { fs::remove(kDbPath); }, 1, -2, -2},
      {"renamed over",
       [](const std::string& foreign) {
         fs::copy_file(foreign, "gorlix/stat/edited");
         fs::rename("gorlix/stat/edited", kDbPath);
       },
       1, 3, -2},
      {"copied over in place, a database",
       [](const std::string& foreign) { WriteFile(kDbPath, ReadFile(foreign)); }, 3, -2, 2},
      {"copied over in place, cut short",
       [](const std::string& foreign) { WriteFile(kDbPath, ReadFile(foreign).substr(0, 30)); }, 2,
       -1, -2},
      // (An empty file loads as a new database.)
      {"emptied in place", [](const std::string&) { WriteFile(kDbPath, ""); }, 2, 0, -2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EmptyStatDir();
    {
      KNickSysFile foreign("foreign.dat");
      for (const char* name : {"x", "y", "z"}) foreign.AddRecord(name);
      foreign.SaveDatabase();
    }
    std::string bak;
    {
      auto db = std::make_unique<KNickSysFile>(kDbPath);
      db->SaveDatabase();
      db->AddRecord("Alice");
      db->SaveDatabase();  // the last save: Alice
      bak = ReadFile(kBakPath);
      db->AddRecord("Bob");  // the bot's state at unload: Alice and Bob
      c.change("foreign.dat");
      db.reset();
    }
    EXPECT_EQ(RecordsIn(kDbPath), c.dat_records);
    EXPECT_EQ(ReadFile(kBakPath), bak);
    const std::string other = Beside(".other");
    const std::string current = Beside(".current");
    EXPECT_EQ(other.empty() ? -2 : RecordsIn(other), c.other_records);
    EXPECT_EQ(current.empty() ? -2 : RecordsIn(current), c.current_records);
    EXPECT_TRUE(Beside(".last").empty());
    EXPECT_TRUE(Beside(".lock").empty());
    if (!other.empty() || !current.empty()) {
      EXPECT_NE(LogText().find("is not the file this bot last loaded or saved"),
                std::string::npos)
          << LogText();
    }
    fs::remove("foreign.dat");
    fs::remove("foreign.dat.bak");
  }
}

// A save onto a file that another program put there keeps that file under
// a name of its own, and the backup is the bot's own previous save, not
// the other program's file.
TEST_F(WriteBackTest, ASaveOverAnotherProgramsFileKeepsItAndTheBackupIsTheBotsOwn) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "written in place" : "renamed over");
    EmptyStatDir();
    KNickSysFile db(kDbPath);
    db.AddRecord("Alice");
    db.SaveDatabase();
    const std::string previous = ReadFile(kDbPath);
    {
      KNickSysFile foreign("gorlix/stat/edited");
      for (const char* name : {"x", "y", "z"}) foreign.AddRecord(name);
      foreign.SaveDatabase();
    }
    if (in_place) {
      WriteFile(kDbPath, ReadFile("gorlix/stat/edited"));
    } else {
      fs::rename("gorlix/stat/edited", kDbPath);
    }
    fs::remove_all("gorlix/stat/edited");
    fs::remove("gorlix/stat/edited.bak");
    db.AddRecord("Bob");
    db.SaveDatabase();
    EXPECT_EQ(RecordsIn(kDbPath), 2);
    EXPECT_EQ(RecordsIn(Beside(".other")), 3);
    // Written in place, the previous save went with the file: the backup
    // stays the one before it.
    EXPECT_EQ(RecordsIn(kBakPath), in_place ? 0 : 1);
    if (!in_place) {
      EXPECT_EQ(ReadFile(kBakPath), previous);
    }
    EXPECT_NE(LogText().find("savedata replaces it; it is kept as nicksys.dat."),
              std::string::npos)
        << LogText();
    // The next save is an ordinary one.
    db.SaveDatabase();
    EXPECT_EQ(RecordsIn(kBakPath), 2);
    EXPECT_EQ(ScratchFiles("gorlix/stat"),
              "nicksys.dat nicksys.dat.*.last nicksys.dat.*.lock nicksys.dat.*.other "
              "nicksys.dat.bak nicksys.log");
  }
}

// Where the file system refuses hard links, the second name is a private
// copy: a copy over the file by hand then still has the last save to put
// back.
TEST_F(WriteBackTest, WithoutHardLinksACopyOfTheLastSaveIsPutBack) {
  kfault::FailAt(Call::kLink, 1, kfault::How::kNoLinks, 1000);
  {
    auto db = std::make_unique<KNickSysFile>(kDbPath);
    db->AddRecord("Alice");
    db->SaveDatabase();
    WriteFile(kDbPath, "not a database at all, copied over it");
    db.reset();
  }
  EXPECT_EQ(RecordsIn(kDbPath), 1);
  EXPECT_EQ(ReadFile(Beside(".other")), "not a database at all, copied over it");
}

// A dead module's second name: beside a missing database it is a leftover
// that stops a new empty database; beside the database it is removed when
// it is the database's own file and kept otherwise.
TEST_F(WriteBackTest, ADeadModulesSecondNameIsALeftoverAndGoesOnlyWhenItIsTheFile) {
  {
    KNickSysFile db(kDbPath);
    db.AddRecord("Alice");
    db.SaveDatabase();
  }
  fs::remove(kBakPath);
  // As a killed module leaves it: its lock free, its second name there.
  fs::create_hard_link(kDbPath, "gorlix/stat/nicksys.dat.0123456789abcdef.last");
  WriteFile("gorlix/stat/nicksys.dat.0123456789abcdef.lock", "");
  WriteFile("gorlix/stat/nicksys.dat.fedcba9876543210.last", "an older save of a dead module");
  fs::rename(kDbPath, "gorlix/stat/moved");
  {
    KNickSysFile db(kDbPath);
    EXPECT_TRUE(db.failed());
  }
  EXPECT_FALSE(Exists(kDbPath));
  EXPECT_NE(LogText().find(".last): nicksys check on it"), std::string::npos) << LogText();
  fs::rename("gorlix/stat/moved", kDbPath);
  {
    KNickSysFile db(kDbPath);
    ASSERT_FALSE(db.failed());
    db.SaveDatabase();
  }
  EXPECT_FALSE(Exists("gorlix/stat/nicksys.dat.0123456789abcdef.last"));
  EXPECT_EQ(ReadFile("gorlix/stat/nicksys.dat.fedcba9876543210.last"),
            "an older save of a dead module");
}

}  // namespace

namespace {

// The unload that cannot do as planned says so, and loses no more than it
// must: a file it cannot look at is left as it is; a file deleted together
// with the module's second name of its last save is replaced by the bot's
// state, which then loads.
TEST_F(WriteBackTest, AnUnloadThatCannotLookOrPutTheLastSaveBackSaysSo) {
  const struct {
    const char* what;
    bool remove_both;  // else the look at the file fails
    const char* logged;
    int records;  // in the file after the unload
  } kCases[] = {
      {"the look fails", false, "it cannot be looked at, so it is left as it is", 1},
      {"the file and its second name deleted", true,
       "is missing at unload, and the bot's last save cannot be put back", 2},
  };
  for (const auto& c : kCases) {
    EmptyStatDir();
    {
      KNickSysFile db(kDbPath);
      db.AddRecord("Saved");
      db.SaveDatabase();
      db.AddRecord("Unsaved");
      if (c.remove_both) {
        fs::remove(kDbPath);
        ASSERT_NE(Beside(".last"), "") << c.what;
        fs::remove(Beside(".last"));
      } else {
        kfault::FailAt(Call::kStamp, 1, kfault::How::kError, 2);
      }
    }
    kfault::Reset();
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.what << ": " << LogText();
    EXPECT_EQ(RecordsIn(kDbPath), c.records) << c.what;
  }
}

// Another program's file that can be kept under no name of its own (no
// link, and its copy cannot be made) is left in place at unload, never
// replaced, and the log says why.
TEST_F(WriteBackTest, AnotherProgramsFileThatCannotBeKeptAsideIsLeftAtUnload) {
  {
    KNickSysFile db(kDbPath);
    db.AddRecord("Saved");
    db.SaveDatabase();
    db.AddRecord("Unsaved");
    WriteFile("theirs.dat", "another program's file");
    fs::rename("theirs.dat", kDbPath);
    kfault::FailAt(Call::kLink, 1, kfault::How::kNoLinks);
    kfault::FailAt(Call::kCreate, 1);
  }
  kfault::Reset();
  EXPECT_EQ(ReadFile(kDbPath), "another program's file");
  EXPECT_NE(LogText().find("could not be kept under a name of its own, so it is left as it is"),
            std::string::npos)
      << LogText();
}

}  // namespace
