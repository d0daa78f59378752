// The invariant check over loaded and changed databases, and every cut of
// a file through the loader: with texts long enough that the counts alone
// do not refuse a cut file, every cut runs out inside the section it cuts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nicksys/imagereader.h"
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


// The section whose bytes include `offset` in a whole image's layout.
ImageSection SectionAt(const ImageLayout& layout, std::uint32_t offset) {
  for (std::size_t s = 0; s < kImageSectionCount; ++s) {
    if (offset >= layout.span[s].offset && offset - layout.span[s].offset < layout.span[s].size) {
      return static_cast<ImageSection>(s);
    }
  }
  return ImageSection::kCount;
}

// Every cut of every image, loaded in blocks of the whole image and of three
// bytes (so that entries run across blocks): the database is failed and
// holds nothing, the file is never written, and the walk that the loader
// and the tools share finds the cut inside the section the cut falls in.
TEST_F(CheckTest, EveryCutRunsOutInsideItsSectionLoadsFailedAndIsNeverWritten) {
  const struct {
    const char* name;
    TestDatabase db;
  } kImages[] = {{"rich", RichDatabase()}, {"long names", LongNames(1)}};
  db_.reset();
  for (const auto& [name, db] : kImages) {
    const std::string image = EncodeDatabase(db);
    ImageLayout whole;
    ImageProblem none;
    ASSERT_TRUE(WalkImage(image, &whole, &none));
    for (std::uint32_t chunk : {KBufFile::kDefaultChunkBytes, 3u}) {
      for (std::uint32_t cut = 1; cut < image.size(); ++cut) {
        const std::string at = std::string(name) + ", chunks of " + std::to_string(chunk) +
                               ", cut at " + std::to_string(cut);
        // A new file each time: rewriting one file would flush it every time.
        const std::string path = "cut" + std::to_string(cut) + ".dat";
        const std::string damaged = image.substr(0, cut);
        WriteFile(path, damaged);
        {
          KNickSysFile loaded(path.c_str(), chunk);
          EXPECT_TRUE(loaded.failed()) << at;
          EXPECT_EQ(loaded.record_count(), 0u) << at;
          EXPECT_EQ(loaded.group_count(), 0u) << at;
          EXPECT_EQ(loaded.FindRecord("Ann"), KNickSysFile::kNoIndex) << at;
          std::string why;
          EXPECT_TRUE(loaded.CheckInvariants(&why)) << at << ": " << why;
          loaded.AddRecord("New");
          loaded.SaveDatabase();
        }
        EXPECT_EQ(ReadFile(path), damaged) << at;
        std::remove(path.c_str());

        ImageLayout layout;
        ImageProblem problem;
        EXPECT_FALSE(WalkImage(damaged, &layout, &problem)) << at;
        if (cut < kImageMagicSize) {
          EXPECT_EQ(problem.fault, ImageFault::kBadMagic) << at;
        } else {
          EXPECT_EQ(problem.fault, ImageFault::kCut) << at;
          EXPECT_EQ(problem.section, SectionAt(whole, cut)) << at;
        }
        if (HasFailure()) return;
      }
    }
  }
  WriteFile(kPath, EncodeDatabase(LongNames(1)));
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
  db_->Sort(kStatScores);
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
