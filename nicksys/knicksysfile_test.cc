// Loading and saving the database file: the format byte for byte, the
// files that must load as failed, and the save that never loses the file.
#include "nicksys/knicksysfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dbimage.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {


class DbFileTest : public DbTest {
 protected:
  // Writes `bytes` as the database file and loads it.
  void LoadImage(const std::string& bytes) {
    db_.reset();
    WriteFile(kPath, bytes);
    Reopen();
  }
  // A failed database answers as an empty one and never writes its file.
  void ExpectFailedAndFileKept(const std::string& image, const std::string& why) {
    EXPECT_TRUE(db_->failed()) << why;
    EXPECT_EQ(db_->record_count(), 0u) << why;
    EXPECT_EQ(db_->FindRecord("Ann"), KNickSysFile::kNoIndex) << why;
    db_->AddRecord("New");
    db_->SaveDatabase();
    db_.reset();
    EXPECT_EQ(FileBytes(), image) << why;
  }
};

TEST_F(DbFileTest, NewDatabaseIsTheBareHeader) {
  const std::string header = FileBytes();
  EXPECT_EQ(header, EncodeDatabase({}));
  EXPECT_EQ(header.size(), 44u);
  EXPECT_FALSE(db_->failed());
  EXPECT_EQ(db_->record_count(), 0u);
  EXPECT_EQ(db_->sort_type(), 0);
}

// A new database whose header cannot be written leaves the new file
// empty and says so; the database in memory stays usable, and its save
// writes it.
TEST_F(DbFileTest, ANewDatabaseThatCannotWriteItsHeaderLeavesTheFileEmpty) {
  db_.reset();
  ASSERT_TRUE(std::filesystem::remove(kPath));
  kfault::FailAt(kfault::Call::kWrite, 1);
  Reopen();
  EXPECT_FALSE(db_->failed());
  EXPECT_EQ(FileBytes(), "");
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find("(the new, empty database) not saved"),
            std::string::npos);
  db_->AddRecord("Alice");
  SaveAndReload();
  EXPECT_EQ(db_->record_count(), 1u);
  KNickSysFile backup((std::string(kPath) + ".bak").c_str());
  EXPECT_EQ(backup.record_count(), 0u);  // the empty file it replaced
}

TEST_F(DbFileTest, SavedRecordsHaveTheirDefaultsInTheFile) {
  db_->AddRecord("Bob");
  db_->AddRecord("Cid");
  db_->SaveDatabase();
  TestDatabase want;
  want.records = {TestRecord{}, TestRecord{}};
  want.records[0].name = "Bob";
  want.records[1].name = "Cid";
  EXPECT_EQ(FileBytes(), EncodeDatabase(want));
}

TEST_F(DbFileTest, LoadThenSaveGivesTheSameBytes) {
  const std::string image = EncodeDatabase(RichDatabase());
  LoadImage(image);
  ASSERT_FALSE(db_->failed());
  EXPECT_EQ(db_->record_count(), 2u);
  EXPECT_EQ(db_->group_count(), 2u);
  EXPECT_EQ(db_->sort_type(), 1);
  EXPECT_EQ(db_->FindRankPosition("ann"), 1);
  db_->SaveDatabase();
  EXPECT_EQ(FileBytes(), image);
  SaveAndReload();
  EXPECT_EQ(FileBytes(), image);
  EXPECT_EQ(db_->FindRecord("\xC1\xEE\xE1"), 1);
}

TEST_F(DbFileTest, GroupsWithoutRecordsFollowTheHeader) {
  TestDatabase db;
  db.groups = {TestGroup{"Solo", "t", "", "i", {}, {}}};
  const std::string image = EncodeDatabase(db);
  LoadImage(image);
  EXPECT_EQ(db_->group_count(), 1u);
  db_->SaveDatabase();
  EXPECT_EQ(FileBytes(), image);
}


// Every cut of a file: knicksysfile_check_test.cc.

TEST_F(DbFileTest, ContradictoryFilesLoadFailedAndAreNeverWritten) {
  const std::string good = EncodeDatabase(RichDatabase());
  std::string wrong_magic = good;
  wrong_magic[0] = 'q';
  std::string eleven = [] {
    TestDatabase db = RichDatabase();
    db.records[0].eaddr.assign(11, "x");
    return EncodeDatabase(db);
  }();
  std::string duplicate = [] {
    TestDatabase db = RichDatabase();
    db.records[1].name = "ANN";
    db.ranking[0].first = "ANN";
    return EncodeDatabase(db);
  }();
  std::string rank_case = [] {
    TestDatabase db = RichDatabase();
    db.ranking[1].first = "ann";  // not a copy of the record's name
    return EncodeDatabase(db);
  }();
  std::string rank_twice = [] {
    TestDatabase db = RichDatabase();
    db.ranking[0].first = "Ann";
    return EncodeDatabase(db);
  }();
  const std::pair<const char*, std::string> cases[] = {
      {"wrong magic", wrong_magic},        {"short magic", good.substr(0, 20)},
      {"eaddress count 11", eleven},       {"duplicate names", duplicate},
      {"ranking name in other case", rank_case}, {"a name ranked twice", rank_twice},
      {"counts beyond the file", good.substr(0, 32) + std::string("\xFF\xFF\xFF\x7F", 4) +
                                     std::string(8, '\0')},
  };
  for (const auto& [why, image] : cases) {
    LoadImage(image);
    ExpectFailedAndFileKept(image, why);
  }
}

// A file that parses whole and then fails a check keeps nothing of itself:
// neither its columns nor its indexes.
TEST_F(DbFileTest, AFailedLoadHoldsNothing) {
  TestDatabase db;
  for (int i = 0; i < 20000; ++i) db.records.push_back(DistinctRecord("p" + std::to_string(i), i));
  db.records[19999].name = "P0";
  const std::string image = EncodeDatabase(db);
  LoadImage(image);
  ASSERT_TRUE(db_->failed());
  EXPECT_LT(db_->ColumnMemoryBytes(), 1024u);
  std::string why;
  EXPECT_TRUE(db_->CheckInvariants(&why)) << why;
  ExpectFailedAndFileKept(image, "duplicate names");
}

// Enough records that a load's lookups run in many batches and its index
// is built far ahead of where it checks, ranked in an order unlike theirs.
TestDatabase LargeDatabase() {
  TestDatabase db;
  for (int i = 0; i < 700; ++i) db.records.push_back(DistinctRecord("p" + std::to_string(i), i));
  db.sort_type = 3;
  for (int i = 0; i < 700; ++i) {
    const int r = (i * 277) % 700;
    db.ranking.push_back({"p" + std::to_string(r), static_cast<float>(700 - i)});
  }
  return db;
}

TEST_F(DbFileTest, LargeDatabaseLoadsEveryNameAndRankAndSavesTheSameBytes) {
  const TestDatabase db = LargeDatabase();
  const std::string image = EncodeDatabase(db);
  LoadImage(image);
  ASSERT_FALSE(db_->failed());
  for (int i = 0; i < 700; ++i) ASSERT_EQ(db_->FindRecord("P" + std::to_string(i)), i) << i;
  for (int p = 0; p < 700; ++p) {
    ASSERT_EQ(db_->FindRankPosition(db.ranking[p].first), p) << db.ranking[p].first;
  }
  EXPECT_EQ(db_->FindRecord("p700"), KNickSysFile::kNoIndex);
  db_->SaveDatabase();
  EXPECT_EQ(FileBytes(), image);
}

TEST_F(DbFileTest, LargeDatabaseWithAFarDuplicateOrAFarStrangerLoadsFailed) {
  TestDatabase duplicate = LargeDatabase();
  duplicate.records[650].name = "P3";
  for (auto& [name, value] : duplicate.ranking) {
    if (name == "p650") name = "P3";
  }
  TestDatabase stranger = LargeDatabase();
  stranger.ranking[690].first = "nobody";
  for (const TestDatabase& db : {duplicate, stranger}) {
    const std::string image = EncodeDatabase(db);
    LoadImage(image);
    ExpectFailedAndFileKept(image, &db == &duplicate ? "duplicate" : "stranger");
  }
}

// A save writes each text column either in one piece (entries in the order
// of their records) or entry by entry (after changes out of order, empty
// texts among them); both must give the file the encoder gives.
TEST_F(DbFileTest, SaveAfterChangesInAnyOrderGivesTheEncodersBytes) {
  TestDatabase want = LargeDatabase();
  LoadImage(EncodeDatabase(want));
  ASSERT_FALSE(db_->failed());
  for (int k = 0; k < 400; ++k) {
    const int i = (k * 379) % 700;
    const std::string name = "p" + std::to_string(i);
    const std::string title = k % 3 == 0 ? "" : "T" + std::to_string(k);
    db_->SetProfileText(KNickSysFile::kTitle, name.c_str(), title.c_str());
    want.records[i].texts[0] = title;
    if (k % 5 == 0) {
      db_->SetProfileText(KNickSysFile::kInfo, name.c_str(), "");
      want.records[i].texts[5] = "";
    }
  }
  db_->AddRecord("late");
  want.records.push_back(TestRecord{});
  want.records.back().name = "late";
  want.ranking.push_back({"late", 0.0f});
  db_->SaveDatabase();
  EXPECT_EQ(FileBytes(), EncodeDatabase(want));
  SaveAndReload();
  EXPECT_EQ(FileBytes(), EncodeDatabase(want));
}

// Entries, values and names that run across the end of a block the file is
// read in load as any other. (A cut anywhere, in small blocks too:
// knicksysfile_check_test.cc.)
TEST_F(DbFileTest, ImageInSmallChunksLoadsAndSavesTheSameBytes) {
  TestDatabase rich = RichDatabase();
  rich.records[0].texts[5] = std::string(40, 'i');  // longer than a chunk
  const std::string image = EncodeDatabase(rich);
  const std::string large = EncodeDatabase(LargeDatabase());
  for (std::uint32_t chunk : {1u, 3u, 5u, 7u, 64u, 4099u}) {
    db_.reset();
    WriteFile(kPath, image);
    db_ = std::make_unique<KNickSysFile>(kPath, chunk);
    ASSERT_FALSE(db_->failed()) << chunk;
    EXPECT_EQ(db_->FindRankPosition("ann"), 1) << chunk;
    EXPECT_EQ(db_->GetProfileText(KNickSysFile::kInfo, "Ann"), std::string(40, 'i'));
    db_->SaveDatabase();
    EXPECT_EQ(FileBytes(), image) << chunk;
    if (chunk < 64) continue;  // tiny chunks make the large one slow

    db_.reset();
    WriteFile(kPath, large);
    db_ = std::make_unique<KNickSysFile>(kPath, chunk);
    ASSERT_FALSE(db_->failed()) << chunk;
    EXPECT_EQ(db_->FindRecord("P699"), 699) << chunk;
    EXPECT_EQ(db_->FindRankPosition("p0"), 0) << chunk;
    db_->AddRecord("one more");
    db_->SaveDatabase();
    db_ = std::make_unique<KNickSysFile>(kPath, chunk);
    EXPECT_EQ(db_->FindRecord("one more"), 700) << chunk;
  }
}

// Another program that writes the file in place while it loads (ignoring
// its lock) may change the bytes of a section between the load's two reads
// of it, measured and then filled, or cut the file short: whatever the
// moment, the database either holds the file as it was, or is failed, holds
// nothing and never writes the file; and a change between the two reads is
// found and logged as such (a cut as a file that cannot be read).
TEST_F(DbFileTest, AFileWrittenWhileItLoadsLoadsWholeOrFailed) {
  db_.reset();
  kfault::UseMemory(true);
  TestDatabase db;
  for (int i = 0; i < 3; ++i) {
    db.records.push_back(DistinctRecord(std::string(30, static_cast<char>('a' + i)), i));
    db.records.back().texts[5] = "an info text of some length " + std::to_string(i);
  }
  db.sort_type = 1;
  for (int i = 2; i >= 0; --i) db.ranking.push_back({db.records[i].name, static_cast<float>(i)});
  const std::string image = EncodeDatabase(db);
  ImageLayout layout;
  ImageProblem none;
  ASSERT_TRUE(WalkImage(image, &layout, &none));
  const std::uint32_t names = layout[ImageSection::kNames].offset;
  const std::uint32_t info = layout[ImageSection::kInfo].offset;
  const std::uint32_t eaddr = layout[ImageSection::kEaddr].offset;
  const struct {
    const char* change;
    std::uint32_t at;
    char byte;
    bool cut;           // the file ends at `at` instead
    const char* logged; // what the log says of a load that saw it happen
  } kChanges[] = {
      {"a NUL inside a ranking name", 44 + 10, '\0', false, "changed while it was read"},
      {"a record name's NUL gone", names + 30, 'x', false, "changed while it was read"},
      {"a NUL inside an info text", info + 5, '\0', false, "changed while it was read"},
      {"an eaddress count above 10", eaddr, '\x0B', false, "changed while it was read"},
      {"the file cut inside the info texts", info + 5, 0, true, "it cannot be read"},
  };
  constexpr std::uint32_t kBlock = 16;  // so that every section is read twice
  const std::string log_path = "gorlix/stat/nicksys.log";
  // A clean load, to count the load's returns to a section.
  kfault::SetMemoryFile(kPath, image);
  kfault::ClearCalls();
  { KNickSysFile clean(kPath, kBlock); ASSERT_FALSE(clean.failed()); }
  const int seeks = kfault::Count(kfault::Call::kSeek);
  ASSERT_GE(seeks, 4);
  for (const auto& c : kChanges) {
    std::string changed = c.cut ? image.substr(0, c.at) : image;
    if (!c.cut) changed[c.at] = c.byte;
    int found = 0;  // loads that saw the change happen
    for (int nth = 1; nth <= seeks; ++nth) {
      const std::string at = std::string(c.change) + ", before return " + std::to_string(nth);
      kfault::SetMemoryFile(kPath, image);
      kfault::SetMemoryFile(log_path, "");
      kfault::BeforeCall(kfault::Call::kSeek, nth,
                         [&] { kfault::SetMemoryFile(kPath, changed); });
      {
        KNickSysFile loaded(kPath, kBlock);
        std::string why;
        EXPECT_TRUE(loaded.CheckInvariants(&why)) << at << ": " << why;
        if (!loaded.failed()) {
          // Loaded before the change reached what it read: the file as it was.
          EXPECT_EQ(loaded.record_count(), 3u) << at;
          loaded.SaveDatabase();
          std::string saved;
          ASSERT_TRUE(kfault::MemoryFile(kPath, &saved)) << at;
          EXPECT_TRUE(saved == image) << at;
          continue;
        }
        EXPECT_EQ(loaded.record_count(), 0u) << at;
        loaded.AddRecord("New");
        loaded.SaveDatabase();
      }
      std::string kept, log;
      ASSERT_TRUE(kfault::MemoryFile(kPath, &kept)) << at;
      EXPECT_TRUE(kept == changed) << at;
      kfault::MemoryFile(log_path, &log);
      if (log.find(c.logged) != std::string::npos) ++found;
    }
    EXPECT_GT(found, 0) << c.change;
  }
}

TEST_F(DbFileTest, TrailingBytesAreIgnored) {
  LoadImage(EncodeDatabase(RichDatabase()) + "trailing");
  EXPECT_FALSE(db_->failed());
  EXPECT_EQ(db_->record_count(), 2u);
}

TEST_F(DbFileTest, AFailedSaveAtAnyStepKeepsThePreviousFile) {
  db_->AddRecord("Saved");
  db_->SaveDatabase();
  const std::string saved = FileBytes();
  db_->AddRecord("Later");
  const std::string backup = ReadFile(std::string(kPath) + ".bak");
  // The steps before the replace leave the backup too; the replace's own
  // rename comes after the backup has moved on to the file it replaces.
  // (The temporary's lock is the save's second: the sweep of dead writers'
  // files first tries the lock of the module's own second name.)
  using kfault::Call;
  const struct {
    Call call;
    int nth;
    bool backup_moved;
  } kSteps[] = {{Call::kLock, 2, false},  {Call::kCreate, 1, false},
                {Call::kCopyOwnership, 1, false}, {Call::kWrite, 1, false},
                {Call::kFlush, 1, false}, {Call::kHold, 1, false},
                {Call::kRename, 2, true}};
  for (const auto& step : kSteps) {
    kfault::FailAt(step.call, step.nth);
    db_->SaveDatabase();
    EXPECT_EQ(FileBytes(), saved) << kfault::CallName(step.call);
    EXPECT_EQ(ReadFile(std::string(kPath) + ".bak"), step.backup_moved ? saved : backup)
        << kfault::CallName(step.call);
    // (The module's second name of its last save, and its lock, stay.)
    EXPECT_EQ(ScratchFiles("gorlix/stat"),
              "nicksys.dat nicksys.dat.*.last nicksys.dat.*.lock nicksys.dat.bak nicksys.log")
        << kfault::CallName(step.call);
    EXPECT_FALSE(db_->failed());
    kfault::FailAt(step.call, 0);
  }
  SaveAndReload();
  EXPECT_EQ(db_->FindRecord("Later"), 1);
}

TEST_F(DbFileTest, EachSaveKeepsTheFileItReplacesAsTheBackup) {
  const std::string bak = std::string(kPath) + ".bak";
  const std::string empty = FileBytes();
  EXPECT_FALSE(Exists(bak));  // creating the file replaced nothing
  db_->AddRecord("First");
  db_->SaveDatabase();
  EXPECT_EQ(ReadFile(bak), empty);
  const std::string first = FileBytes();
  db_->AddRecord("Second");
  db_->SaveDatabase();
  EXPECT_EQ(ReadFile(bak), first);
  const std::string second = FileBytes();
  // The unload leaves the last save in place (what was not saved is not
  // written) and the backup alone: it still holds the generation before it.
  db_->AddRecord("Unsaved");
  Reopen();
  EXPECT_EQ(FileBytes(), second);
  EXPECT_EQ(ReadFile(bak), first);
  EXPECT_EQ(db_->FindRecord("Unsaved"), KNickSysFile::kNoIndex);
  // An operator restores the backup by copying it over the file.
  db_.reset();
  WriteFile(kPath, ReadFile(bak));
  Reopen();
  EXPECT_EQ(db_->FindRecord("First"), 0);
  EXPECT_EQ(db_->FindRecord("Second"), KNickSysFile::kNoIndex);
}

}  // namespace
