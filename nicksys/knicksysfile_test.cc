// Loading and saving the database file: the format byte for byte, the
// files that must load as failed, and the save that never loses the file.
#include "nicksys/knicksysfile.h"

#include <gtest/gtest.h>

#include <bit>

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
// neither its columns nor its image.
TEST_F(DbFileTest, AFailedLoadHoldsNothing) {
  TestDatabase db;
  for (int i = 0; i < 20000; ++i) db.records.push_back(DistinctRecord("p" + std::to_string(i), i));
  db.records[19999].name = "P0";
  const std::string image = EncodeDatabase(db);
  LoadImage(image);
  ASSERT_TRUE(db_->failed());
  EXPECT_LT(db_->ColumnMemoryBytes(), 1024u);
  EXPECT_EQ(db_->capacity(), 0u);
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

// Entries, values and names that run across the end of an image chunk load
// as any other. (A cut anywhere, in chunks too: knicksysfile_check_test.cc.)
TEST_F(DbFileTest, ImageInSmallChunksLoadsAndSavesTheSameBytes) {
  TestDatabase rich = RichDatabase();
  rich.records[0].texts[5] = std::string(40, 'i');  // longer than a chunk
  const std::string image = EncodeDatabase(rich);
  const std::string large = EncodeDatabase(LargeDatabase());
  for (std::uint32_t chunk : {1u, 3u, 5u, 7u, 64u, 4099u}) {
    db_.reset();
    WriteFile(kPath, image);
    db_ = std::make_unique<KNickSysFile>(kPath, 1000, chunk);
    ASSERT_FALSE(db_->failed()) << chunk;
    EXPECT_EQ(db_->FindRankPosition("ann"), 1) << chunk;
    EXPECT_EQ(db_->GetProfileText(KNickSysFile::kInfo, "Ann"), std::string(40, 'i'));
    db_->SaveDatabase();
    EXPECT_EQ(FileBytes(), image) << chunk;
    if (chunk < 64) continue;  // tiny chunks make the large one slow

    db_.reset();
    WriteFile(kPath, large);
    db_ = std::make_unique<KNickSysFile>(kPath, 1000, chunk);
    ASSERT_FALSE(db_->failed()) << chunk;
    EXPECT_EQ(db_->FindRecord("P699"), 699) << chunk;
    EXPECT_EQ(db_->FindRankPosition("p0"), 0) << chunk;
    db_->AddRecord("one more");
    db_->SaveDatabase();
    db_ = std::make_unique<KNickSysFile>(kPath, 1000, chunk);
    EXPECT_EQ(db_->FindRecord("one more"), 700) << chunk;
  }
}

// A database built in memory through the operations, as import builds
// one, writes the image the saver writes, byte for byte.
TEST_F(DbFileTest, ADatabaseBuiltInMemoryWritesTheSaversImage) {
  TestDatabase want = RichDatabase();
  want.records[0].texts[2] = "Nobody";  // a membership of no group
  KNickSysFile built(KNickSysFile::InMemory{});
  for (const TestGroup& g : want.groups) {
    built.AddGroup(g.name.c_str());
    built.SetGroupText(KNickSysFile::kGtitle, g.name.c_str(), g.title.c_str());
    built.SetGroupText(KNickSysFile::kGtitletv, g.name.c_str(), g.titletv.c_str());
    built.SetGroupText(KNickSysFile::kGinfo, g.name.c_str(), g.info.c_str());
    for (std::size_t s = 0; s < kGsetSlots; ++s) built.SetGroupFlag(KNickSysFile::kGset, g.name.c_str(), s, g.gset[s]);
    for (std::size_t s = 0; s < kGprivSlots; ++s) built.SetGroupFlag(KNickSysFile::kGpriv, g.name.c_str(), s, g.gpriv[s]);
  }
  constexpr KNickSysFile::TextField kFileTexts[] = {
      KNickSysFile::kTitle, KNickSysFile::kTitletv, KNickSysFile::kUgroup,
      KNickSysFile::kAddress, KNickSysFile::kPass, KNickSysFile::kInfo,
      KNickSysFile::kNotes, KNickSysFile::kEmail, KNickSysFile::kUnick};
  for (const TestRecord& r : want.records) {
    const char* name = r.name.c_str();
    std::int32_t stats[kNumStats];
    std::copy(r.stats.begin(), r.stats.end(), stats);
    built.IncStats(name, stats);
    for (std::size_t k = 0; k < 9; ++k) built.SetProfileText(kFileTexts[k], name, r.texts[k].c_str());
    EXPECT_TRUE(built.SetUgroupText(r.name, r.texts[2].c_str())) << r.name;
    built.SetRecordTime(KNickSysFile::kRegtime, name, r.times[0]);
    built.SetRecordTime(KNickSysFile::kIdenttime, name, r.times[1]);
    built.SetRecordTime(KNickSysFile::kUnidenttime, name, r.times[2]);
    for (std::size_t s = 0; s < kSetSlots; ++s) built.SetRecordFlag(KNickSysFile::kSet, name, s, r.set[s]);
    for (std::size_t s = 0; s < kLocksetSlots; ++s) built.SetRecordFlag(KNickSysFile::kLockset, name, s, r.lockset[s]);
    for (std::size_t s = 0; s < kPrivSlots; ++s) built.SetRecordFlag(KNickSysFile::kPriv, name, s, r.priv[s]);
    std::string list(1, static_cast<char>(r.eaddr.size()));
    for (const std::string& e : r.eaddr) list += e[0] == 1 ? e : e + std::string(1, '\0');
    EXPECT_TRUE(built.SetEaddressList(r.name, list)) << r.name;
    EXPECT_FALSE(built.SetEaddressList(r.name, list.substr(0, list.size() - 1))) << r.name;
  }
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> bits;
  for (const auto& [name, value] : want.ranking) {
    names.push_back(name);
    bits.push_back(std::bit_cast<std::uint32_t>(value));
  }
  EXPECT_FALSE(built.SetRanking(want.sort_type, {names[0], names[0]}, bits));
  ASSERT_TRUE(built.SetRanking(want.sort_type, names, bits));
  std::string image;
  ASSERT_TRUE(built.WriteImage([&](std::string_view piece) { image += piece; }));
  EXPECT_EQ(image, EncodeDatabase(want));
  EXPECT_EQ(built.CountGroupMembers("nobody"), 1u);
  std::string why;
  EXPECT_TRUE(built.CheckInvariants(&why)) << why;
  const std::string files = ScratchFiles() + " | " + ScratchFiles("gorlix/stat");
  built.SaveDatabase();  // in memory alone: writes nothing
  EXPECT_EQ(ScratchFiles() + " | " + ScratchFiles("gorlix/stat"), files);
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
  using kfault::Call;
  const struct {
    Call call;
    int nth;
    bool backup_moved;
  } kSteps[] = {{Call::kCreate, 1, false}, {Call::kCopyOwnership, 1, false},
                {Call::kWrite, 1, false},  {Call::kFlush, 1, false},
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
  // The write-back at unload rewrites the current image and leaves the
  // backup alone: it still holds the generation before it.
  db_->AddRecord("Unsaved");
  Reopen();
  EXPECT_EQ(FileBytes(), second);
  EXPECT_EQ(ReadFile(bak), first);
  // An operator restores the backup by copying it over the file.
  db_.reset();
  WriteFile(kPath, ReadFile(bak));
  Reopen();
  EXPECT_EQ(db_->FindRecord("First"), 0);
  EXPECT_EQ(db_->FindRecord("Second"), KNickSysFile::kNoIndex);
}

TEST_F(DbFileTest, UnloadWritesBackTheImageOfTheLastSave) {
  db_->AddRecord("Saved");
  db_->SaveDatabase();
  const std::string saved = FileBytes();
  db_->AddRecord("Unsaved");
  Reopen();
  EXPECT_EQ(FileBytes(), saved);
  EXPECT_EQ(db_->FindRecord("Unsaved"), KNickSysFile::kNoIndex);
}

TEST_F(DbFileTest, FileHeldByAnotherOpenerLoadsFailed) {
  db_.reset();
  KFile holder(kPath);
  ASSERT_TRUE(holder.Open(KFile::kModeRead));
  Reopen();
  EXPECT_TRUE(db_->failed());
}

}  // namespace
