// Identification and times: setters never create a record, UnidentifyAll
// ends only the identifications, the lookup by curnick sees identified
// records only, and a reload keeps the times but no identification.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

using KNSF = KNickSysFile;

// Exercises identification and the three record times through the database that the fixture
// supplies as db_. Most tests start from IdentifyTwo, which gives every record the same kinds of
// values but identifies only two of the three, so Ben acts as the control. Later tests repeat the
// questions after a reload and on a database that failed to open.
class IdentTest : public DbTest {
 protected:
  // Records Ann, Ben, Cid; Ann and Cid identified, each with a curnick and
  // a curaddress of its own.
  void IdentifyTwo() {
    for (const char* name : {"Ann", "Ben", "Cid"}) {
      db_->AddRecord(name);
      // AddRecord has to come first, because a text set for an unknown name is dropped.
      db_->SetProfileText(KNSF::kCurnick, name, (std::string("nick-") + name).c_str());
      db_->SetProfileText(KNSF::kCuraddress, name, (std::string("host-") + name).c_str());
      db_->SetRecordTime(KNSF::kUnidenttime, name, 5);
    }
    db_->SetIdentify("Ann", true);
    // The lower-case name must still reach Cid, and the curnick stored before identification must
    // become findable now.
    db_->SetIdentify("cid", true);
  }
};

TEST_F(IdentTest, TimesAreStoredAsGivenAndNeverCreateARecord) {
  db_->AddRecord("Bob");
  const KNSF::TimeField fields[] = {KNSF::kRegtime, KNSF::kIdenttime, KNSF::kUnidenttime};
  for (KNSF::TimeField f : fields) {
    EXPECT_EQ(db_->GetRecordTime(f, "Bob"), 0) << f;  // a new record's
    // Each field gets its own value, 1000 plus its number, and is read back only after all three
    // are written, so a setter that hit a neighbouring field would show.
    db_->SetRecordTime(f, "bob", 1000 + f);
    db_->SetRecordTime(f, "Nobody", 1);
    // An absent record answers -1, which keeps it apart from a new record's 0.
    EXPECT_EQ(db_->GetRecordTime(f, "Nobody"), -1) << f;
  }
  for (KNSF::TimeField f : fields) EXPECT_EQ(db_->GetRecordTime(f, "Bob"), 1000 + f) << f;
  db_->SetRecordTime(KNSF::kRegtime, "Bob", INT32_MIN);
  EXPECT_EQ(db_->GetRecordTime(KNSF::kRegtime, "Bob"), INT32_MIN);
  db_->SetIdentify("Nobody", true);
  EXPECT_EQ(db_->GetIdentify("Nobody"), 0);
  EXPECT_EQ(db_->record_count(), 1u);
}

TEST_F(IdentTest, IdentifyChangesNothingElse) {
  IdentifyTwo();
  EXPECT_EQ(db_->GetIdentify("ann"), 1);
  EXPECT_EQ(db_->GetIdentify("Ben"), 0);
  db_->SetIdentify("Ann", false);
  EXPECT_EQ(db_->GetIdentify("Ann"), 0);
  // Ending one identification by hand stamps no time and clears no text; only UnidentifyAll does
  // that.
  EXPECT_EQ(db_->GetRecordTime(KNSF::kUnidenttime, "Ann"), 5);
  EXPECT_EQ(db_->GetProfileText(KNSF::kCurnick, "Ann"), "nick-Ann");
  EXPECT_EQ(db_->GetProfileText(KNSF::kCuraddress, "Ann"), "host-Ann");
}

TEST_F(IdentTest, UnidentifyAllEndsOnlyTheIdentifiedOnes) {
  IdentifyTwo();
  db_->UnidentifyAll(1700000000);
  const struct {
    const char* name;
    std::int32_t unidenttime;
    const char* curnick;
    const char* curaddress;
  } rows[] = {
      {"Ann", 1700000000, "", ""},
      {"Ben", 5, "nick-Ben", "host-Ben"},
      {"Cid", 1700000000, "", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(db_->GetIdentify(row.name), 0) << row.name;
    EXPECT_EQ(db_->GetRecordTime(KNSF::kUnidenttime, row.name), row.unidenttime) << row.name;
    EXPECT_EQ(db_->GetProfileText(KNSF::kCurnick, row.name), row.curnick) << row.name;
    EXPECT_EQ(db_->GetProfileText(KNSF::kCuraddress, row.name), row.curaddress) << row.name;
  }
  EXPECT_EQ(db_->FindUserByCurnick("nick-Ben"), "");
}

TEST_F(IdentTest, CurnickLookupTakesTheFirstIdentifiedRecord) {
  for (const char* name : {"Ann", "Ben", "Cid", "Dan"}) {
    db_->AddRecord(name);
    db_->SetProfileText(KNSF::kCurnick, name, "Shared");
  }
  EXPECT_EQ(db_->FindUserByCurnick("shared"), "");  // nobody identified
  db_->SetIdentify("Cid", true);
  db_->SetIdentify("Dan", true);
  EXPECT_EQ(db_->FindUserByCurnick("SHARED"), "Cid");
  // Ann is identified last yet wins, since the order is that of the records and not of
  // identification.
  db_->SetIdentify("Ann", true);
  EXPECT_EQ(db_->FindUserByCurnick("Shared"), "Ann");
  // One dead slot of four is not over a quarter, so nothing is compacted and the lookup must pass
  // over Ann's slot.
  db_->DeleteRecord("Ann");
  // The new name comes first. The record keeps its slot and identification, so Cyd still precedes
  // Dan.
  db_->RenameRecord("Cyd", "Cid");
  EXPECT_EQ(db_->FindUserByCurnick("Shared"), "Cyd");
  // For an identified record, a new curnick also moves its index entry, leaving Dan as the first
  // "Shared".
  db_->SetProfileText(KNSF::kCurnick, "Cyd", "Other");
  EXPECT_EQ(db_->FindUserByCurnick("Shared"), "Dan");
  EXPECT_EQ(db_->FindUserByCurnick("other"), "Cyd");
  db_->ClearRecords();
  EXPECT_EQ(db_->FindUserByCurnick("Shared"), "");
}

TEST_F(IdentTest, AReloadKeepsTheTimesButNoIdentification) {
  IdentifyTwo();
  db_->SetRecordTime(KNSF::kRegtime, "Ann", 111);
  db_->SetRecordTime(KNSF::kIdenttime, "Ann", -222);
  TestDatabase want;
  for (const char* name : {"Ann", "Ben", "Cid"}) {
    TestRecord r;
    r.name = name;
    // The order is regtime, identtime, unidenttime; the 5 comes from IdentifyTwo.
    r.times = {0, 0, 5};
    want.records.push_back(r);
  }
  want.records[0].times = {111, -222, 5};
  SaveAndReload();
  EXPECT_EQ(FileBytes(), EncodeDatabase(want));
  EXPECT_EQ(db_->GetIdentify("Ann"), 0);
  EXPECT_EQ(db_->GetProfileText(KNSF::kCurnick, "Ann"), "");
  EXPECT_EQ(db_->GetRecordTime(KNSF::kIdenttime, "Ann"), -222);
  EXPECT_EQ(db_->FindUserByCurnick("nick-Ann"), "");
}

TEST_F(IdentTest, FailedDatabaseChangesNothingAndAnswersTheAbsentValues) {
  IdentifyTwo();
  db_->SaveDatabase();
  CorruptByte(2);
  Reopen();
  ASSERT_TRUE(db_->failed());
  db_->SetRecordTime(KNSF::kRegtime, "Ann", 1);
  db_->SetIdentify("Ann", true);
  db_->UnidentifyAll(9);
  // Ann was saved with a regtime of 0, so -1 shows that she is not found at all.
  EXPECT_EQ(db_->GetRecordTime(KNSF::kRegtime, "Ann"), -1);
  EXPECT_EQ(db_->GetIdentify("Ann"), 0);
}

}  // namespace
