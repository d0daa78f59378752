// Profile fields: texts never create a record, flags do; titles and
// privileges fall back to the record's group; all but curnick and
// curaddress survive a save.
#include <gtest/gtest.h>

#include <string>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

using KNSF = KNickSysFile;

// Checks the texts and flags of a record against plain tables of expected answers, with groups
// added where a fallback or a membership needs one. The setters differ in a way the tests lean on:
// a flag setter adds a missing record, while a text setter ignores it, so the order of the calls
// matters. The save test builds the expected file image beside the live database and compares the
// two byte for byte.
class ProfileTest : public DbTest {};

TEST_F(ProfileTest, TextSettersNeverCreateAndEachReachesOnlyItsField) {
  db_->AddRecord("Bob");
  db_->AddRecord("Dan");
  // kUgroup is left out because it accepts only the name of an existing group, so free text would
  // be refused.
  const KNSF::TextField fields[] = {
      KNSF::kTitle, KNSF::kTitletv,   KNSF::kInfo,  KNSF::kNotes, KNSF::kAddress,
      KNSF::kPass,  KNSF::kCurnick,   KNSF::kCuraddress, KNSF::kEmail, KNSF::kUnick};
  for (KNSF::TextField f : fields) {
    // The field's number is part of its text, so a value landing in the wrong column cannot pass
    // for the right one.
    const std::string text = "t" + std::to_string(f) + " with spaces";
    db_->SetProfileText(f, "BOB", text.c_str());
    db_->SetProfileText(f, "Nobody", "x");
  }
  EXPECT_EQ(db_->record_count(), 2u);
  for (KNSF::TextField f : fields) {
    EXPECT_EQ(db_->GetProfileText(f, "bob"), "t" + std::to_string(f) + " with spaces") << f;
    // Dan has no group, so his titles have nothing to fall back to and stay empty like the rest.
    EXPECT_EQ(db_->GetProfileText(f, "Dan"), "") << f;
    EXPECT_EQ(db_->GetProfileText(f, "Nobody"), "") << f;
  }
  db_->SetProfileText(KNSF::kPass, "Bob", "");
  EXPECT_EQ(db_->GetProfileText(KNSF::kPass, "Bob"), "");
}

TEST_F(ProfileTest, UgroupNamesAnExistingGroupAsTypedOrNone) {
  db_->AddRecord("Bob");
  db_->AddGroup("Admins");
  db_->SetProfileText(KNSF::kUgroup, "Bob", "ADMINS");
  EXPECT_EQ(db_->GetProfileText(KNSF::kUgroup, "Bob"), "ADMINS");
  // A refused name leaves the old membership in place; it does not clear it.
  db_->SetProfileText(KNSF::kUgroup, "Bob", "Ghosts");  // no such group
  EXPECT_EQ(db_->GetProfileText(KNSF::kUgroup, "Bob"), "ADMINS");
  db_->SetProfileText(KNSF::kUgroup, "Nobody", "Admins");
  EXPECT_EQ(db_->record_count(), 1u);
  // The empty text skips the check for an existing group, which makes it the way to leave one.
  db_->SetProfileText(KNSF::kUgroup, "Bob", "");
  EXPECT_EQ(db_->GetProfileText(KNSF::kUgroup, "Bob"), "");
}

TEST_F(ProfileTest, EmptyTitlesShowTheGroupsTitles) {
  db_->AddGroup("Staff");
  db_->SetGroupText(KNSF::kGtitle, "Staff", "Boss");
  db_->SetGroupText(KNSF::kGtitletv, "Staff", "BossTv");
  // The first row finds Staff through "staff", so the fallback ignores letter case; the second
  // shows that a text of its own wins.
  const struct {
    const char* ugroup;
    const char* own;
    const char* title;    // gettitle answers
    const char* titletv;  // gettitletv answers
  } rows[] = {
      {"staff", "", "Boss", "BossTv"},
      {"staff", "Mine", "Mine", "Mine"},
      {"", "", "", ""},
  };
  for (const auto& row : rows) {
    // Clearing the records leaves the groups alone, so Staff's titles serve each row while Bob
    // starts afresh.
    db_->ClearRecords();
    db_->AddRecord("Bob");
    db_->SetProfileText(KNSF::kUgroup, "Bob", row.ugroup);
    db_->SetProfileText(KNSF::kTitle, "Bob", row.own);
    db_->SetProfileText(KNSF::kTitletv, "Bob", row.own);
    EXPECT_EQ(db_->GetProfileText(KNSF::kTitle, "Bob"), row.title) << row.ugroup << row.own;
    EXPECT_EQ(db_->GetProfileText(KNSF::kTitletv, "Bob"), row.titletv) << row.ugroup << row.own;
  }
  // A member of a group that is gone shows no title, and the group's again
  // once it is back.
  db_->SetProfileText(KNSF::kTitle, "Bob", "");
  db_->SetProfileText(KNSF::kUgroup, "Bob", "Staff");
  // Bob's ugroup text outlives the group, which is why adding STAFF again restores the fallback
  // without setting his membership anew.
  db_->ClearGroups();
  EXPECT_EQ(db_->GetProfileText(KNSF::kTitle, "Bob"), "");
  db_->AddGroup("STAFF");
  db_->SetGroupText(KNSF::kGtitle, "Staff", "Again");
  EXPECT_EQ(db_->GetProfileText(KNSF::kTitle, "Bob"), "Again");
}

TEST_F(ProfileTest, FlagSettersCreateTheRecordAndStayInTheirBank) {
  // 19 is the last slot of this bank and 29 the last of the lockset bank, as the refusals of 20
  // and 30 below show.
  db_->SetRecordFlag(KNSF::kSet, "Bob", 19, 1);
  EXPECT_EQ(db_->FindRecord("bob"), 0);
  db_->SetRecordFlag(KNSF::kLockset, "Bob", 29, 1);
  db_->SetRecordFlag(KNSF::kPriv, "Dan", 3, 255);
  db_->SetRecordFlag(KNSF::kSet, "Far", 20, 1);      // beyond the bank: no record
  // The slot is checked before the record is looked up or added, so a bad slot leaves no empty
  // record behind.
  db_->SetRecordFlag(KNSF::kLockset, "Far", 30, 1);
  EXPECT_EQ(db_->record_count(), 2u);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kSet, "Bob", 19), 1);
  // The same slot number is set in the other bank for Bob, so a mix-up of banks would answer 1
  // here.
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kLockset, "Bob", 19), 0);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kLockset, "Bob", 29), 1);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kPriv, "Dan", 3), 255);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kSet, "Bob", 20), 0);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kSet, "Nobody", 0), 0);
  EXPECT_EQ(db_->record_count(), 2u);  // getters create nothing
  // Bob's bytes moved to the new stride when Dan was added.
  SaveAndReload();
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kSet, "Bob", 19), 1);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kLockset, "Bob", 29), 1);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kPriv, "Dan", 3), 255);
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kPriv, "Bob", 3), 0);
}

TEST_F(ProfileTest, EffectivePrivilegeFallsBackToTheGroup) {
  db_->AddGroup("Staff");
  // An own 1 grants and an own 255 denies, whatever the group says. Any other byte hands over the
  // group's byte unchanged: own 0 with group 255 answers 255, not 0, because 255 means denial only
  // in the record itself.
  const struct {
    std::uint8_t own;
    const char* ugroup;
    std::uint8_t group;
    std::uint8_t want;
  } rows[] = {
      {1, "Staff", 255, 1},  {255, "Staff", 1, 0},  {0, "Staff", 255, 255},
      {0, "Staff", 7, 7},    {2, "Staff", 1, 1},    {254, "staff", 0, 0},
      {0, "", 1, 0},         {1, "", 0, 1},         {255, "", 0, 0},
  };
  for (const auto& row : rows) {
    // This must precede the membership: in the first row it is what creates Bob, and
    // SetProfileText would ignore a missing record.
    db_->SetRecordFlag(KNSF::kPriv, "Bob", 12, row.own);
    db_->SetProfileText(KNSF::kUgroup, "Bob", row.ugroup);
    // Staff's flag is set for the rows without a group too, so own 0, no group and group 1 must
    // answer 0.
    db_->SetGroupFlag(KNSF::kGpriv, "Staff", 12, row.group);
    EXPECT_EQ(db_->GetEffectivePriv("Bob", 12), row.want)
        << int{row.own} << " " << row.ugroup << " " << int{row.group};
  }
  db_->SetProfileText(KNSF::kUgroup, "Bob", "Staff");
  db_->SetRecordFlag(KNSF::kPriv, "Bob", 12, 0);
  db_->DeleteGroup("Staff");  // the member is emptied: no group, no privilege
  EXPECT_EQ(db_->GetEffectivePriv("Bob", 12), 0);
  EXPECT_EQ(db_->GetEffectivePriv("Bob", 30), 0);
  EXPECT_EQ(db_->GetEffectivePriv("Nobody", 0), 0);
}

TEST_F(ProfileTest, ProfileSurvivesASaveButTheCurrentNickAndAddressDoNot) {
  db_->AddGroup("Staff");
  db_->AddRecord("Bob");
  db_->AddRecord("Dan");
  const struct {
    KNSF::TextField field;
    const char* text;
    int file_text;  // index in TestRecord::texts, -1 = not saved
  } rows[] = {
      {KNSF::kTitle, "T", 0},   {KNSF::kTitletv, "Tv", 1}, {KNSF::kUgroup, "staff", 2},
      {KNSF::kAddress, "a", 3}, {KNSF::kPass, "secret", 4}, {KNSF::kInfo, "i  x", 5},
      {KNSF::kNotes, "n", 6},   {KNSF::kEmail, "e@x y", 7}, {KNSF::kUnick, "u", 8},
      {KNSF::kCurnick, "cn", -1}, {KNSF::kCuraddress, "ca", -1},
  };
  TestDatabase want;
  want.records.resize(2);
  want.records[0].name = "Bob";
  want.records[1].name = "Dan";
  // The group keeps its own spelling while Dan's membership is saved as "staff", the way it was
  // typed.
  want.groups = {TestGroup{"Staff", "", "", "", {}, {}}};
  for (const auto& row : rows) {
    // Only Dan gets texts, so Bob's must stay empty in the image.
    db_->SetProfileText(row.field, "Dan", row.text);
    // Rows with -1 leave the expected image untouched, so the byte comparison fails if curnick or
    // curaddress is written.
    if (row.file_text >= 0) want.records[1].texts[row.file_text] = row.text;
  }
  // The flags alternate between the two records, so bytes saved under the wrong record or bank
  // would differ from the image.
  db_->SetRecordFlag(KNSF::kSet, "Dan", 16, 1);
  db_->SetRecordFlag(KNSF::kLockset, "Bob", 19, 1);
  db_->SetRecordFlag(KNSF::kPriv, "Dan", 0, 200);
  want.records[1].set[16] = 1;
  want.records[0].lockset[19] = 1;
  want.records[1].priv[0] = 200;
  SaveAndReload();
  EXPECT_EQ(FileBytes(), EncodeDatabase(want));
  for (const auto& row : rows) {
    EXPECT_EQ(db_->GetProfileText(row.field, "Dan"), row.file_text >= 0 ? row.text : "")
        << row.field;
  }
  EXPECT_EQ(db_->GetEffectivePriv("Dan", 0), 0);  // 200 defers to Staff's 0
}

TEST_F(ProfileTest, FailedDatabaseChangesNothingAndAnswersTheAbsentValues) {
  db_->AddRecord("Bob");
  db_->SetProfileText(KNSF::kTitle, "Bob", "T");
  db_->SaveDatabase();
  CorruptByte(1);
  Reopen();
  ASSERT_TRUE(db_->failed());
  db_->SetProfileText(KNSF::kTitle, "Bob", "X");
  // On a working database this call would add the record. FindOrAddSlot gives up once the database
  // has failed, so the count stays 0.
  db_->SetRecordFlag(KNSF::kSet, "New", 0, 1);
  EXPECT_EQ(db_->record_count(), 0u);
  EXPECT_EQ(db_->GetProfileText(KNSF::kTitle, "Bob"), "");
  EXPECT_EQ(db_->GetRecordFlag(KNSF::kSet, "New", 0), 0);
  EXPECT_EQ(db_->GetEffectivePriv("Bob", 0), 0);
}

}  // namespace
