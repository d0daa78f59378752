// The tools read database files as the library loads them: for every cut,
// contradiction and random damage, DbFile::loads() says what the library
// does, and the fields read in place are the encoded ones.
#include "tools/dbfile.h"

#include <gtest/gtest.h>

#include <random>

#include "nicksys/knicksysfile.h"
#include "tests/tooltest.h"

namespace {

// Holds DbFile to the library's own verdict and to the values that were encoded. ExpectAgreement
// gives one image to both readers, to the library as a file at kPath and to DbFile from memory,
// and compares their answers. The first test feeds it contradictory and randomly damaged images,
// and checks cut ones against the bare walk. The second reads an intact database back field by
// field.
class ToolDbFileTest : public ScratchTest {
 protected:
  // Whether the library loads `image`, and whether DbFile says it does.
  void ExpectAgreement(const std::string& image, const std::string& why) {
    WriteFile(kPath, image);
    bool library_loads;
    {
      // The inner block destroys the library's object before DbFile is tried.
      KNickSysFile db(kPath);
      library_loads = !db.failed();
    }
    DbFile file;
    // Examines the string, not the file, so nothing the library may do to the file at kPath can
    // affect the answer.
    file.Examine(image);
    EXPECT_EQ(file.loads(), library_loads) << why;
    EXPECT_EQ(file.first_fault() == nullptr, file.loads()) << why;
  }
  static constexpr const char* kPath = "gorlix/stat/nicksys.dat";
};

TEST_F(ToolDbFileTest, LoadsExactlyWhatTheLibraryLoads) {
  const TestDatabase rich = RichToolDatabase();
  const std::string good = EncodeDatabase(rich);
  ExpectAgreement(good, "whole");
  ExpectAgreement("", "empty file");
  // Every cut loads failed (knicksysfile_check_test.cc, with the walk's
  // answer); DbFile reports the walk's fault for it.
  for (std::size_t cut = 1; cut < good.size(); ++cut) {
    DbFile file;
    file.Examine(good.substr(0, cut));
    ImageLayout layout;
    ImageProblem walked;
    WalkImage(good.substr(0, cut), &layout, &walked);
    // An ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(file.first_fault(), nullptr) << "cut at " << cut;
    EXPECT_FALSE(file.loads()) << "cut at " << cut;
    EXPECT_EQ(file.first_fault()->fault, walked.fault) << "cut at " << cut;
    EXPECT_EQ(file.first_fault()->section, walked.section) << "cut at " << cut;
    EXPECT_EQ(file.first_fault()->offset, walked.offset) << "cut at " << cut;
  }
  auto variant = [&](auto change) {
    // Each variant changes its own copy, so no case carries the damage of an earlier one.
    TestDatabase db = rich;
    change(db);
    return EncodeDatabase(db);
  };
  const std::pair<const char*, std::string> cases[] = {
      {"eaddress count 11", variant([](TestDatabase& d) { d.records[0].eaddr.assign(11, "x"); })},
      {"duplicate names", variant([](TestDatabase& d) {
         d.records[2].name = "ANN";
         // The ranking entry is renamed along with its record, so that the repeated name is the
         // contradiction tested and not a ranking name without a record.
         d.ranking[0].first = "ANN";
       })},
      {"duplicate groups", variant([](TestDatabase& d) { d.groups[1].name = "STAFF"; })},
      {"ranking case", variant([](TestDatabase& d) { d.ranking[1].first = "ann"; })},
      {"ranked twice", variant([](TestDatabase& d) { d.ranking[0].first = "Ann"; })},
      {"unknown ranked", variant([](TestDatabase& d) { d.ranking[0].first = "Nobody"; })},
      {"no ranking", variant([](TestDatabase& d) {
         // With sort type 0 CheckNames skips the ranking, so its entries go too.
         d.sort_type = 0;
         d.ranking.clear();
       })},
      {"IPv4 tail", variant([](TestDatabase& d) { d.records[0].eaddr[0][5] = 9; })},
  };
  for (const auto& [why, image] : cases) ExpectAgreement(image, why);
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 gen(12345);
  for (int k = 0; k < 300; ++k) {
    std::string damaged = good;
    const std::size_t at = gen() % damaged.size();
    // Keeps the low 8 bits. The new byte may equal the old one; the image is then still good and
    // both readers must still agree.
    damaged[at] = static_cast<char>(gen());
    ExpectAgreement(damaged, "byte " + std::to_string(at) + " changed");
  }
}

TEST_F(ToolDbFileTest, ReadsEveryFieldInPlace) {
  const TestDatabase rich = RichToolDatabase();
  DbFile db;
  db.Examine(EncodeDatabase(rich));
  // The field accessors need a whole file, so the test stops here if the image does not load.
  ASSERT_TRUE(db.loads());
  ASSERT_EQ(db.records(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const TestRecord& r = rich.records[i];
    EXPECT_EQ(db.Name(i), r.name);
    for (std::size_t k = 0; k < kRecordTextCount; ++k) EXPECT_EQ(db.Text(k, i), r.texts[k]);
    for (std::size_t s = 0; s < kNumStats; ++s) EXPECT_EQ(db.Stat(s, i), r.stats[s]);
    for (std::size_t k = 0; k < kTimeCount; ++k) EXPECT_EQ(db.Time(k, i), r.times[k]);
    for (std::size_t s = 0; s < kSetSlots; ++s) EXPECT_EQ(db.Set(s, i), r.set[s]);
    for (std::size_t s = 0; s < kLocksetSlots; ++s) EXPECT_EQ(db.Lockset(s, i), r.lockset[s]);
    for (std::size_t s = 0; s < kPrivSlots; ++s) EXPECT_EQ(db.Priv(s, i), r.priv[s]);
    // Byte 0 of the list is its count; the entries themselves are not compared here.
    EXPECT_EQ(static_cast<std::size_t>(db.Eaddr(i)[0]), r.eaddr.size());
  }
  // Texts come back as the raw file bytes, with no conversion from their encoding.
  EXPECT_EQ(db.GroupText(2, 0), "\xB8\xA8");
  EXPECT_EQ(db.Gset(9, 0), 1);
  EXPECT_EQ(db.Gpriv(0, 1), 255);
  EXPECT_EQ(db.FindGroup("STAFF"), 0);
  EXPECT_EQ(db.FindRecord("-=zed=-"), 2);
  ASSERT_TRUE(db.ranking_mapped());
  // Ranking positions are not record indexes: position 0 belongs to record 2.
  EXPECT_EQ(db.RankRecord(0), 2u);
  EXPECT_EQ(db.RankName(1), "Ann");
  // The smallest positive float, with only the lowest bit set, which shows that the value arrives
  // bit for bit.
  EXPECT_EQ(db.RankValue(1), 1.4e-45f);
}

}  // namespace
