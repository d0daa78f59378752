// Groups: lookup, add, delete, rename and clear keep every group column and
// the name index in step, rewrite the members' ugroup, and survive a save.
#include <gtest/gtest.h>

#include <string>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

using KNSF = KNickSysFile;

// A group whose every field differs from the others' (derived from `seed`).
TestGroup DistinctGroup(const std::string& name, int seed) {
  TestGroup g{name, "gt-" + name, "gtv-" + name, "info of " + name, {}, {}};
  // Seeds 1, 2 and 3 give 10 to 19, 20 to 29 and 30 to 39, so no value repeats between groups.
  for (int s = 0; s < 10; ++s) g.gset[s] = static_cast<std::uint8_t>(seed * 10 + s);
  // In the same slot neighbouring seeds differ by 13. The sum may pass 255 and wraps: seed 3, slot
  // 29 gives 268, stored as 12.
  for (int s = 0; s < 30; ++s) g.gpriv[s] = static_cast<std::uint8_t>(200 + seed * 13 + s);
  return g;
}

// The tests that save load a known image, make the same edits through the library and in the
// image, and compare the saved file with the image's encoding, which checks the columns a test
// does not read itself.
class GroupsTest : public DbTest {
 protected:
  // Loads groups Ann, Ben, Cid with distinct values, and records Bob and
  // Dan in Ben (spelled in other letter case), Eve in Cid, Fay in none.
  TestDatabase LoadThree() {
    TestDatabase db;
    db.groups = {DistinctGroup("Ann", 1), DistinctGroup("Ben", 2), DistinctGroup("Cid", 3)};
    const char* members[][2] = {{"Bob", "ben"}, {"Dan", "BEN"}, {"Eve", "Cid"}, {"Fay", ""}};
    int seed = 1;
    for (const auto& [name, group] : members) {
      TestRecord r = DistinctRecord(name, seed++);
      // texts[2] is the ugroup text, the only link between a record and its group.
      r.texts[2] = group;
      db.records.push_back(r);
    }
    db_.reset();
    WriteFile(kPath, EncodeDatabase(db));
    Reopen();
    EXPECT_EQ(db_->group_count(), 3u);
    return db;
  }
  void ExpectSaved(const TestDatabase& want) {
    db_->SaveDatabase();
    EXPECT_EQ(FileBytes(), EncodeDatabase(want));
  }
};

// A name taken in another letter case is refused and the first spelling
// kept (how names fold is the name index's: nameindex_test).
TEST_F(GroupsTest, ANameTakenInAnotherCaseIsRefused) {
  db_->AddGroup("Admins");
  db_->AddGroup("ADMINS");
  EXPECT_EQ(db_->group_count(), 1u);
  EXPECT_EQ(db_->FindGroup("admins"), 0);
  EXPECT_EQ(db_->GetGroupName(0), "Admins");
  EXPECT_EQ(db_->FindGroup("nobody"), KNSF::kNoIndex);
  EXPECT_EQ(db_->record_count(), 0u);  // groups are not records
}

TEST_F(GroupsTest, GroupNameByIndexAnswersEmptyOutsideTheTable) {
  LoadThree();
  // 3 is one past the last group, and 1LL << 32 would become 0 and answer Ann if the index were
  // cut to 32 bits before the range check.
  const struct {
    std::int64_t index;
    const char* name;
  } rows[] = {{0, "Ann"}, {2, "Cid"}, {3, ""}, {-1, ""}, {1LL << 32, ""}};
  for (const auto& row : rows) {
    EXPECT_EQ(db_->GetGroupName(row.index), row.name) << row.index;
  }
}

TEST_F(GroupsTest, DeleteMovesLaterGroupsDownAndEmptiesTheMembers) {
  TestDatabase want = LoadThree();
  db_->DeleteGroup("bEn");
  db_->DeleteGroup("Nobody");
  EXPECT_EQ(db_->GetGroupName(1), "Cid");
  // Cid moved from 2 to 1, and the name index must follow, or this lookup would give a position
  // past the end of the table.
  EXPECT_EQ(db_->FindGroup("cid"), 1);
  EXPECT_EQ(db_->FindGroup("Ben"), KNSF::kNoIndex);
  EXPECT_EQ(db_->CountGroupMembers("Ben"), 0u);
  EXPECT_EQ(db_->CountGroupMembers("Cid"), 1u);
  want.groups.erase(want.groups.begin() + 1);
  want.records[0].texts[2] = "";
  want.records[1].texts[2] = "";
  ExpectSaved(want);
}

TEST_F(GroupsTest, RenameKeepsTheFieldsAndRewritesTheMembers) {
  TestDatabase want = LoadThree();
  db_->RenameGroup("Staff", "ben");
  db_->RenameGroup("Ann", "Cid");    // Ann exists: refused
  // The lookup of the new name folds case and finds the group itself, so a rename cannot change
  // letter case alone.
  db_->RenameGroup("CID", "Cid");    // the same group in other case: refused
  db_->RenameGroup("Xy", "Nobody");  // no such group
  // The group keeps its position, and both members, spelled ben and BEN, move to the new name's
  // count.
  EXPECT_EQ(db_->FindGroup("staff"), 1);
  EXPECT_EQ(db_->FindGroup("Ben"), KNSF::kNoIndex);
  EXPECT_EQ(db_->CountGroupMembers("STAFF"), 2u);
  want.groups[1].name = "Staff";
  want.records[0].texts[2] = "Staff";
  want.records[1].texts[2] = "Staff";
  ExpectSaved(want);
}

TEST_F(GroupsTest, ClearLeavesTheMembersNamingTheGroupUntilItIsBack) {
  TestDatabase want = LoadThree();
  EXPECT_EQ(db_->FindGroup("Ben"), 1);
  db_->ClearGroups();
  EXPECT_EQ(db_->group_count(), 0u);
  EXPECT_EQ(db_->FindGroup("Ben"), KNSF::kNoIndex);
  // The count follows the records' ugroup texts, not the group table, so it outlives the clearing.
  EXPECT_EQ(db_->CountGroupMembers("ben"), 2u);
  db_->AddGroup("Zed");
  // With no groups FindGroup answers without consulting the index. One added group makes it
  // search, so a leftover entry for Ben would show here.
  EXPECT_EQ(db_->FindGroup("Ben"), KNSF::kNoIndex);
  EXPECT_EQ(db_->FindGroup("Zed"), 0);
  db_->ClearGroups();
  want.groups.clear();
  ExpectSaved(want);  // the records, ugroup included, are untouched
}

TEST_F(GroupsTest, TextsAndFlagsReachOnlyTheirGroup) {
  TestDatabase want = LoadThree();
  db_->SetGroupText(KNSF::kGtitle, "ann", "Boss");
  db_->SetGroupText(KNSF::kGinfo, "Cid", "two  words ");
  db_->SetGroupText(KNSF::kGtitletv, "Nobody", "x");  // creates nothing
  db_->SetGroupFlag(KNSF::kGpriv, "BEN", 29, 255);
  db_->SetGroupFlag(KNSF::kGset, "Cid", 9, 1);
  db_->SetGroupFlag(KNSF::kGset, "Cid", 10, 1);       // beyond the bank
  db_->SetGroupFlag(KNSF::kGpriv, "Far", 30, 1);      // beyond: no group either
  EXPECT_EQ(db_->GetGroupText(KNSF::kGtitle, "Ann"), "Boss");
  EXPECT_EQ(db_->GetGroupText(KNSF::kGtitletv, "Nobody"), "");
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGpriv, "ben", 29), 255);
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGpriv, "Nobody", 0), 0);
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGset, "Cid", 10), 0);
  want.groups[0].title = "Boss";
  want.groups[2].info = "two  words ";
  want.groups[1].gpriv[29] = 255;
  want.groups[2].gset[9] = 1;
  // The whole file is compared, so a write that reached a neighbouring group, or created Nobody or
  // Far, would show.
  ExpectSaved(want);
}

TEST_F(GroupsTest, FlagSetterCreatesAnAbsentGroupWithDefaults) {
  LoadThree();
  db_->SetGroupFlag(KNSF::kGpriv, "Admins", 4, 1);
  db_->SetGroupFlag(KNSF::kGset, "Mods", 0, 1);
  EXPECT_EQ(db_->group_count(), 5u);
  // New groups go to the end: Admins gets 3 and Mods 4.
  EXPECT_EQ(db_->FindGroup("admins"), 3);
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGpriv, "Admins", 4), 1);
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGpriv, "Admins", 5), 0);
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGset, "Admins", 0), 0);
  EXPECT_EQ(db_->GetGroupText(KNSF::kGtitle, "Mods"), "");
  // Earlier groups keep their bytes through the new stride.
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGpriv, "Cid", 29), DistinctGroup("Cid", 3).gpriv[29]);
  SaveAndReload();
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGset, "mods", 0), 1);
  EXPECT_EQ(db_->GetGroupName(4), "Mods");
}

TEST_F(GroupsTest, ManyAddsAndDeletesKeepTheIndexExact) {
  for (int i = 0; i < 1500; ++i) db_->AddGroup(("G" + std::to_string(i)).c_str());
  // Every third group goes, starting from the front, so each deletion shifts all the groups behind
  // it.
  for (int i = 0; i < 1500; i += 3) db_->DeleteGroup(("g" + std::to_string(i)).c_str());
  EXPECT_EQ(db_->group_count(), 1000u);
  for (int i = 0; i < 1500; ++i) {
    // Two names of each three survive, so every whole triple before i puts two groups in front of
    // it. For 4 that gives 1 * 2 + 1 - 1 = 2, behind G1 and G2; for 1499 it gives 499 * 2 + 2 - 1
    // = 999.
    const std::int32_t want = (i % 3 == 0) ? -1 : (i / 3) * 2 + (i % 3) - 1;
    ASSERT_EQ(db_->FindGroup("g" + std::to_string(i)), want) << i;
  }
  SaveAndReload();
  EXPECT_EQ(db_->FindGroup("G1499"), 999);
}

TEST_F(GroupsTest, FailedDatabaseChangesNothingAndFindsNothing) {
  LoadThree();
  CorruptByte(0);
  // Taken before Reopen, so a load that rewrote the file would show as well.
  const std::string before = FileBytes();
  Reopen();
  ASSERT_TRUE(db_->failed());
  db_->AddGroup("New");
  db_->SetGroupFlag(KNSF::kGpriv, "New", 0, 1);
  db_->RenameGroup("X", "Ann");
  db_->DeleteGroup("Ann");
  db_->ClearGroups();
  db_->SaveDatabase();
  EXPECT_EQ(db_->group_count(), 0u);
  EXPECT_EQ(db_->FindGroup("Ann"), KNSF::kNoIndex);
  EXPECT_EQ(db_->GetGroupName(0), "");
  EXPECT_EQ(db_->GetGroupText(KNSF::kGtitle, "Ann"), "");
  EXPECT_EQ(db_->GetGroupFlag(KNSF::kGpriv, "Ann", 0), 0);
  EXPECT_EQ(db_->CountGroupMembers("Ben"), 0u);
  // The database is destroyed before the comparison, so that anything written on closing is caught
  // too.
  db_.reset();
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace
