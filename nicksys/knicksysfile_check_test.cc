// The invariant check over loaded and changed databases, and the loader's
// bounds checks one by one: with texts long enough that the counts alone do
// not refuse a cut file, every cut runs out inside the section it cuts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

using CheckTest = DbTest;

// Records and groups whose names are longer than the fewest bytes a whole
// record or group takes, a ranking, both kinds of eaddress entry.
TestDatabase LongNames(int records) {
  TestDatabase db;
  for (int i = 0; i < records; ++i) {
    db.records.push_back(DistinctRecord(std::string(620, static_cast<char>('a' + i)), i));
    db.records.back().texts = {"t", "tv", "", "addr", "pw", "info", "notes", "e@x", "un"};
  }
  db.records[0].texts[2] = std::string(60, 'G');
  db.groups = {TestGroup{std::string(60, 'G'), "t", "tv", "info", {}, {}}};
  db.groups[0].gset[3] = 1;
  db.groups[0].gpriv[7] = 255;
  db.sort_type = 1;
  for (int i = records - 1; i >= 0; --i) {
    db.ranking.push_back({std::string(620, static_cast<char>('a' + i)), static_cast<float>(i)});
  }
  return db;
}

TEST_F(CheckTest, EveryCutRunsOutInsideItsSectionAndLoadsFailed) {
  // One record and one group reach every section.
  const std::string image = EncodeDatabase(LongNames(1));
  for (std::size_t cut = 1; cut < image.size(); ++cut) {
    // A new file each time: rewriting one file would flush it every time.
    const std::string path = "cut" + std::to_string(cut) + ".dat";
    const std::string damaged = image.substr(0, cut);
    WriteFile(path, damaged);
    {
      KNickSysFile db(path.c_str(), 1000);
      EXPECT_TRUE(db.failed()) << "cut at " << cut;
      EXPECT_EQ(db.record_count(), 0u) << "cut at " << cut;
      EXPECT_TRUE(db.CheckInvariants(nullptr));
    }
    EXPECT_EQ(ReadFile(path), damaged) << "cut at " << cut;
    std::remove(path.c_str());
    if (HasFailure()) break;
  }
  db_.reset();
  WriteFile(kPath, image);
  Reopen();
  ASSERT_FALSE(db_->failed());
  std::string why;
  EXPECT_TRUE(db_->CheckInvariants(&why)) << why;
  EXPECT_EQ(db_->record_count(), 1u);
  EXPECT_EQ(db_->group_count(), 1u);
}

// The check holds after each kind of change, ranking and lists included.
TEST_F(CheckTest, InvariantsHoldThroughEveryKindOfChange) {
  db_.reset();
  WriteFile(kPath, EncodeDatabase(LongNames(3)));
  Reopen();
  std::string why;
  auto holds = [&](const char* after) {
    EXPECT_TRUE(db_->CheckInvariants(&why)) << after << ": " << why;
  };
  db_->AddRecord("Newcomer");
  holds("add");
  db_->AddEaddress("Newcomer", "10.0.0.1");
  db_->AddEaddress("Newcomer", "host.example");
  holds("eaddress");
  db_->Sort(KNickSysFile::kStatScores);
  holds("sort");
  db_->RenameRecord("Renamed", "Newcomer");
  holds("rename");
  db_->MergeStats("Renamed", std::string(620, 'b').c_str());
  holds("merge");
  db_->DeleteRecord(std::string(620, 'a').c_str());
  holds("delete");
  db_->AddGroup("Extra");
  db_->RenameGroup("Other", std::string(60, 'G').c_str());
  db_->DeleteGroup("Extra");
  holds("groups");
  db_->SetIdentify("Renamed", true);
  db_->UnidentifyAll(1700000000);
  holds("identification");
  SaveAndReload();
  holds("reload");
  db_->ClearRecords();
  db_->ClearGroups();
  holds("clear");
}

}  // namespace
