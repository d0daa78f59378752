// Records: lookup, add, delete, rename and clear keep every column, the
// ranking and the name index in step.
#include <gtest/gtest.h>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

// Each test makes the same change twice, once through the database and once by hand on the
// TestDatabase that LoadFour returned, and ExpectSaved then compares the two as file bytes.
class RecordsTest : public DbTest {
 protected:
  // Loads records Ann, Ben, Cid, Dan, each with distinct values in every
  // column, ranked Dan, Cid, Ben, Ann when `ranked`.
  TestDatabase LoadFour(bool ranked) {
    TestDatabase db;
    const char* names[] = {"Ann", "Ben", "Cid", "Dan"};
    for (int i = 0; i < 4; ++i) db.records.push_back(DistinctRecord(names[i], i + 1));
    if (ranked) {
      // Sort type 1 is stat 0 plus one. The loop runs downwards so that values fall with the
      // position: Dan 3.0 at 0, down to Ann 0.0 at 3.
      db.sort_type = 1;
      for (int i = 3; i >= 0; --i) db.ranking.push_back({names[i], static_cast<float>(i)});
    }
    // The open database is let go before its file is replaced; Reopen then reads the new contents.
    db_.reset();
    WriteFile(kPath, EncodeDatabase(db));
    Reopen();
    EXPECT_EQ(db_->record_count(), 4u);
    return db;
  }
  // Comparing the whole file also catches a change in a column or ranking entry that the test does
  // not name.
  void ExpectSaved(const TestDatabase& want) {
    db_->SaveDatabase();
    EXPECT_EQ(FileBytes(), EncodeDatabase(want));
  }
};

// A name taken in another letter case is refused and the first spelling
// kept (how names fold is the name index's: nameindex_test).
TEST_F(RecordsTest, ANameTakenInAnotherCaseIsRefused) {
  db_->AddRecord("Bob");
  db_->AddRecord("BOB");
  EXPECT_EQ(db_->record_count(), 1u);
  EXPECT_EQ(db_->FindRecord("bob"), 0);
  EXPECT_EQ(db_->RecordNameAt(0), "Bob");
  EXPECT_EQ(db_->FindRecord("nobody"), KNickSysFile::kNoIndex);
}

TEST_F(RecordsTest, DeleteMovesLaterRecordsDownWithAllTheirValues) {
  for (bool ranked : {false, true}) {
    TestDatabase want = LoadFour(ranked);
    db_->DeleteRecord("BEN");
    EXPECT_EQ(db_->FindRecord("Cid"), 1);
    EXPECT_EQ(db_->FindRecord("Dan"), 2);
    EXPECT_EQ(db_->FindRecord("Ben"), KNickSysFile::kNoIndex);
    // Ben is record 1 but holds rank position 2 (Dan, Cid, Ben, Ann), so the two lists lose
    // different offsets and Ann's position drops from 3 to 2.
    want.records.erase(want.records.begin() + 1);
    if (ranked) want.ranking.erase(want.ranking.begin() + 2);
    ExpectSaved(want);
    if (ranked) {
      EXPECT_EQ(db_->FindRankPosition("Ann"), 2);
      EXPECT_EQ(db_->FindRankPosition("Dan"), 0);
    }
  }
}

TEST_F(RecordsTest, RenameKeepsEverythingButTheName) {
  TestDatabase want = LoadFour(true);
  // The new name comes first, the present one second. Only this call takes effect; the last one
  // names no existing record.
  db_->RenameRecord("Zed", "cid");
  db_->RenameRecord("Ann", "Ben");  // Ann exists: refused
  db_->RenameRecord("BEN", "Ben");  // the same record in other case: refused
  db_->RenameRecord("Xy", "Nobody");
  EXPECT_EQ(db_->FindRecord("Zed"), 2);
  EXPECT_EQ(db_->FindRecord("Cid"), KNickSysFile::kNoIndex);
  EXPECT_EQ(db_->FindRankPosition("zed"), 1);
  // The renamed record keeps its index 2 and its rank position 1, so one name changes in each
  // list.
  want.records[2].name = "Zed";
  want.ranking[1].first = "Zed";
  ExpectSaved(want);
}

TEST_F(RecordsTest, AddWhileRankedJoinsTheBottomWithZero) {
  TestDatabase want = LoadFour(true);
  db_->AddRecord("Zed");
  // The four loaded records hold positions 0 to 3.
  EXPECT_EQ(db_->FindRankPosition("Zed"), 4);
  TestRecord zed;
  zed.name = "Zed";
  want.records.push_back(zed);
  want.ranking.push_back({"Zed", 0.0f});
  ExpectSaved(want);
}

TEST_F(RecordsTest, ClearDropsRecordsAndRankingButNotGroups) {
  TestDatabase db = LoadFour(true);
  db.groups = {TestGroup{"G", "", "", "", {}, {}}};
  db_.reset();
  WriteFile(kPath, EncodeDatabase(db));
  Reopen();
  // Looked up before the clear, so that the same lookup afterwards would expose an entry left
  // behind in the name index.
  db_->FindRecord("Dan");
  db_->ClearRecords();
  EXPECT_EQ(db_->record_count(), 0u);
  EXPECT_EQ(db_->sort_type(), 0);
  EXPECT_EQ(db_->group_count(), 1u);
  EXPECT_EQ(db_->FindRecord("Dan"), KNickSysFile::kNoIndex);
  db_->AddRecord("Dan");
  EXPECT_EQ(db_->FindRecord("dan"), 0);
  EXPECT_EQ(db_->FindRankPosition("dan"), KNickSysFile::kNoIndex);
}

// Unlike ClearRecords, deleting every record one by one leaves the ranking in force, so a later
// record joins it at position 0.
TEST_F(RecordsTest, DeletingTheLastRankedRecordKeepsTheSortType) {
  LoadFour(true);
  for (const char* name : {"Ann", "Ben", "Cid", "Dan"}) db_->DeleteRecord(name);
  EXPECT_EQ(db_->sort_type(), 1);
  db_->AddRecord("New");
  EXPECT_EQ(db_->FindRankPosition("new"), 0);
  SaveAndReload();
  EXPECT_EQ(db_->FindRankPosition("new"), 0);
}

TEST_F(RecordsTest, ReverseLookupByUnickIgnoresIdentification) {
  LoadFour(false);
  EXPECT_EQ(db_->FindUserByUnick("UN-CID"), "Cid");
  EXPECT_EQ(db_->FindUserByUnick("un-nobody"), "");
  EXPECT_EQ(db_->FindUserByCurnick("Cid"), "");  // curnick is never loaded
}

TEST_F(RecordsTest, ManyAddsAndDeletesKeepTheIndexExact) {
  Build(3000);
  for (int i = 0; i < 3000; i += 3) db_->DeleteRecord(("P" + std::to_string(i)).c_str());
  EXPECT_EQ(db_->record_count(), 2000u);
  for (int i = 0; i < 3000; ++i) {
    // Of every three names the first is deleted, so two survivors precede each further group. For
    // i = 4 that is 1 * 2 + 1 - 1 = 2, after P1 and P2; for i = 2999 it is 999 * 2 + 2 - 1 = 1999.
    const std::int32_t want = (i % 3 == 0) ? -1 : (i / 3) * 2 + (i % 3) - 1;
    ASSERT_EQ(db_->FindRecord("p" + std::to_string(i)), want) << i;
  }
  SaveAndReload();
  EXPECT_EQ(db_->FindRecord("p2999"), 1999);
}

}  // namespace
