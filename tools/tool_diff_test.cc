// diff: every kind of difference between two files, one line each, in a
// fixed order, and the exit status that tells same from different from a
// file that cannot be compared.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/tools.h"
#include "tests/tooltest.h"

namespace {

// Writes pairs of database files, runs RunDiff on them and checks the text it prints and the
// status it returns. Diff empties both fixture streams before a run, so what a test reads
// afterwards belongs to the last call alone. The comparison tests build a database, copy it,
// change the copy and write the two as a.dat and b.dat; the refusal test uses a cut, a missing and
// an empty file instead. Where a whole output is compared, the wording, the order of the lines and
// the closing count are pinned together.
class DiffTest : public ToolTest {
 protected:
  // a is the old side and b the new one: a value prints as a's -> b's, and a record found only in
  // b is added.
  int Diff(const std::string& a, const std::string& b) {
    out_.str("");
    err_.str("");
    return RunDiff(a, b, out_, err_);
  }
};

// The rich database (records Ann, Борис, -=Zed=-; groups Staff, Guests; a
// ranking by scores per game) against a copy changed one way per row.
TEST_F(DiffTest, ListsEachDifferenceOnALine) {
  const struct {
    const char* what;
    // Runs on the copy that becomes b.dat; a.dat keeps the state before the change.
    std::function<void(TestDatabase&)> change;
    // The complete expected output. The last row leaves it empty, which makes the loop look for
    // fragments instead.
    std::string lines;
  } cases[] = {
      {"the same", [](TestDatabase&) {}, "no differences\n"},
      {"texts and times",
       [](TestDatabase& db) {
         // The changes are made to records 1, 0 and 2, but the lines are expected in record order.
         db.records[1].texts[0] = "\xC1\xEE\xF1\xF1";  // title
         db.records[0].texts[6] = "";                  // notes
         db.records[2].times[0] = 7;
       },
       "record 0 \"Ann\": notes: \"notes-Ann\" -> \"\"\n"
       "record 1 \"Борис\": title: \"Мафиози\" -> \"Босс\"\n"
       "record 2 \"-=Zed=-\": regtime: 31 -> 7\n"
       "3 differences\n"},
      {"statistics and slots by their names",
       [](TestDatabase& db) {
         db.records[0].stats[0] += 5;     // scores
         // The last of the 120 statistics. Ann's run upward from 940 at slot 0, so slot 119 held
         // 940 + 119 = 1059.
         db.records[0].stats[119] = 0;    // money
         db.records[0].set[0] ^= 1;       // hidden
         // A slot without a name is printed by its number, here set.18.
         db.records[0].set[18] ^= 1;      // no name
         db.records[0].lockset[25] ^= 1;  // no name
         db.records[0].priv[29] = 1;      // ignorehidden
       },
       "record 0 \"Ann\": stats.scores: 940 -> 945\n"
       "record 0 \"Ann\": stats.money: 1059 -> 0\n"
       "record 0 \"Ann\": set.hidden: 1 -> 0\n"
       "record 0 \"Ann\": set.18: 1 -> 0\n"
       "record 0 \"Ann\": lockset.25: 0 -> 1\n"
       "record 0 \"Ann\": priv.ignorehidden: 36 -> 1\n"
       "6 differences\n"},
      {"eaddress lists",
       [](TestDatabase& db) { db.records[0].eaddr.push_back("12.34"); },
       "record 0 \"Ann\": eaddress: [10.1.3.255, \"host.Ann\"] -> [10.1.3.255, \"host.Ann\", "
       "\"12.34\"]\n"
       "1 difference\n"},
      {"records added, removed and renamed in letter case",
       [](TestDatabase& db) {
         db.records[0].name = "ANN";
         // The ranking holds its own copy of the name, so the rename is made here too. It must
         // come before the erase below, which moves Ann from index 1 to 0.
         db.ranking[1].first = "ANN";
         db.records.erase(db.records.begin() + 2);
         db.ranking.erase(db.ranking.begin());
         // New takes index 2, which -=Zed=- just left. The two are matched by name and not by
         // index, so this is one removal and one addition, not a rename.
         db.records.push_back(DistinctRecord("New", 4));
         db.ranking.push_back({"New", 0.0f});
       },
       "record 0 \"Ann\": name: \"Ann\" -> \"ANN\" (renamed in letter case)\n"
       "record 2 \"-=Zed=-\": removed\n"
       "record 2 \"New\": added\n"
       "ranking \"-=Zed=-\": left (place 1)\n"
       "ranking \"New\": entered (place 3)\n"
       "ranking: 2 other records at another place in the same order\n"
       "6 differences\n"},
      {"a record that changes its place relative to the others",
       [](TestDatabase& db) { std::swap(db.ranking[1], db.ranking[2]); },
       "ranking \"Ann\": place: 2 -> 3\n"
       "ranking: 1 other record at another place in the same order\n"
       "2 differences\n"},
      {"the record order",
       [](TestDatabase& db) { std::swap(db.records[0], db.records[2]); },
       "records: the order differs (getname and getuindex answer other indexes)\n"
       "1 difference\n"},
      {"groups",
       [](TestDatabase& db) {
         // STAFF still pairs with Staff, as letter case does not separate names; the other changes
         // to this group are therefore listed under its old name.
         db.groups[0].name = "STAFF";
         db.groups[0].info = "";
         db.groups[0].gset[9] = 0;
         db.groups[0].gpriv[0] = 1;  // kick
         db.groups.erase(db.groups.begin() + 1);
         db.groups.push_back(TestGroup{"Mods", "", "", "", {}, {}});
       },
       "group 0 \"Staff\": name: \"Staff\" -> \"STAFF\" (renamed in letter case)\n"
       "group 0 \"Staff\": ginfo: \"ёЁ\" -> \"\"\n"
       "group 0 \"Staff\": gset.9: 1 -> 0\n"
       "group 0 \"Staff\": gpriv.kick: 0 -> 1\n"
       "group 1 \"Guests\": removed\n"
       "group 1 \"Mods\": added\n"
       "6 differences\n"},
      {"the ranking's values by their bits, and the sort type",
       [](TestDatabase& db) {
         db.sort_type = 362;
         // Ranking values have to be compared by their bits: as floats a NaN is unequal even to
         // itself, so the unchanged database of the first row would show a difference.
         db.ranking[0].second = std::bit_cast<float>(std::uint32_t{0x7FC00002});
         // The opposite trap: -0.0 and 0.0 are equal as floats, and only the sign bit tells them
         // apart.
         db.ranking[2].second = 0.0f;
       },
       "ranking: sort type: 121 (scores per game) -> 362 (k mod (rating))\n"
       "ranking \"-=Zed=-\": value: \"0x7fc00001\" -> \"0x7fc00002\"\n"
       "ranking \"Борис\": value: -0.0 -> 0\n"
       "3 differences\n"},
      {"no ranking",
       [](TestDatabase& db) {
         db.sort_type = 0;
         // A ranking that is gone altogether is one line, not a "left" line for each of its three
         // records.
         db.ranking.clear();
       },
       "ranking: sort type: 121 (scores per game) -> 0 (none)\n"
       "ranking: positions: 3 positions -> none\n"
       "2 differences\n"},
      {"long texts that show alike",
       [](TestDatabase& db) { db.records[1].texts[5] = std::string(300, 'a') + "b"; },
       ""},
  };
  // Both texts share 300 letters and differ in the last byte, c against b. Cut short for display
  // they look the same, so the output must name the offset, 300 counted from 0.
  TestDatabase long_a = RichToolDatabase();
  long_a.records[1].texts[5] = std::string(300, 'a') + "c";
  for (const auto& c : cases) {
    TestDatabase a = c.lines.empty() ? long_a : RichToolDatabase();
    TestDatabase b = a;
    c.change(b);
    WriteDb("a.dat", a);
    WriteDb("b.dat", b);
    const int status = Diff("a.dat", "b.dat");
    EXPECT_EQ(err_.str(), "") << c.what;
    if (c.lines.empty()) {
      EXPECT_NE(out_.str().find("... (301 bytes) -> \"aaaa"), std::string::npos) << out_.str();
      // The total follows directly, so the long text counts as a single difference.
      EXPECT_NE(out_.str().find("... (301 bytes) (they differ from byte 300)\n1 difference\n"),
                std::string::npos)
          << out_.str();
      continue;
    }
    EXPECT_EQ(out_.str(), c.lines) << c.what;
    // The status is derived from the expected text: only "no differences" goes with kExitOk.
    EXPECT_EQ(status, c.lines == "no differences\n" ? kExitOk : kExitDiffers) << c.what;
  }
}

// One record gone from a long ranking is a few lines, not one a place:
// the others moved along in the same order are counted.
TEST_F(DiffTest, ARankingChangeIsShownInProportionToIt) {
  TestDatabase a;
  a.sort_type = 1;
  for (int i = 0; i < 2000; ++i) {
    a.records.push_back(DistinctRecord("p" + std::to_string(i), i));
    // The values fall from 2000 to 1, so p0 starts at place 1 and each p<i> at place i + 1.
    a.ranking.push_back({"p" + std::to_string(i), static_cast<float>(2000 - i)});
  }
  TestDatabase b = a;
  b.records.erase(b.records.begin() + 4);
  // The record leaves both tables, so the ranking of b still names just the records b has.
  b.ranking.erase(b.ranking.begin() + 4);
  // With p4 gone, index 10 holds p11 and index 1500 holds p1501. The swap takes p11 from place 12
  // to 1501 and p1501 from 1502 to 11.
  std::swap(b.ranking[10], b.ranking[1500]);
  WriteDb("a.dat", a);
  WriteDb("b.dat", b);
  EXPECT_EQ(Diff("a.dat", "b.dat"), kExitDiffers);
  const std::string out = out_.str();
  EXPECT_NE(out.find("record 4 \"p4\": removed\n"), std::string::npos) << out;
  // Keeps everything from the first ranking line to the end. Of the 1999 records left, p0 to p3
  // keep their places and two were swapped, which leaves 1993 to count; the total of 5 includes
  // the record line cut off here.
  const std::string ranking = out.substr(out.find("ranking "));
  EXPECT_EQ(ranking,
            "ranking \"p4\": left (place 5)\n"
            "ranking \"p11\": place: 12 -> 1501\n"
            "ranking \"p1501\": place: 1502 -> 11\n"
            "ranking: 1993 other records at another place in the same order\n"
            "5 differences\n");
}

// The other direction lists the same differences the other way round.
TEST_F(DiffTest, TheOtherDirectionListsTheSameTheOtherWay) {
  TestDatabase a = RichToolDatabase();
  TestDatabase b = a;
  b.records.push_back(DistinctRecord("New", 4));
  // New goes in last, so no other record changes its place and no line counting moved records is
  // expected.
  b.ranking.push_back({"New", 0.0f});
  b.records[0].stats[1] = 1;
  WriteDb("a.dat", a);
  WriteDb("b.dat", b);
  // b.dat is the old side here, so New is reported as removed and numgames goes from 1 back to
  // 941.
  EXPECT_EQ(Diff("b.dat", "a.dat"), kExitDiffers);
  EXPECT_EQ(out_.str(),
            "record 0 \"Ann\": stats.numgames: 1 -> 941\n"
            "record 3 \"New\": removed\n"
            "ranking \"New\": left (place 4)\n"
            "3 differences\n");
}

// A file that cannot be read or does not load is no side of a comparison:
// status 2, and the reason (an empty file is an empty database).
TEST_F(DiffTest, RefusesFilesThatDoNotLoad) {
  WriteDb("a.dat", RichToolDatabase());
  const std::string image = EncodeDatabase(RichToolDatabase());
  // 100 bytes end inside the statistics, the fourth section.
  WriteFile("cut.dat", image.substr(0, 100));
  EXPECT_EQ(Diff("a.dat", "cut.dat"), kExitIo);
  // rfind with position 0 matches only at the start, so this checks a prefix and leaves the detail
  // after it open.
  EXPECT_EQ(err_.str().rfind("nicksys diff: cut.dat: does not load: cut off in section 4", 0),
            0u)
      << err_.str();
  EXPECT_NE(err_.str().find("(nicksys check cut.dat lists every fault)"), std::string::npos);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(Diff("missing.dat", "a.dat"), kExitIo);
  // The whole stream can be compared because Diff cleared the message about cut.dat.
  EXPECT_EQ(err_.str(), "nicksys diff: missing.dat: no such file\n");

  // Zero bytes load as a database with no records, groups or ranking, so everything in a.dat
  // counts as added and the status is kExitDiffers, not kExitIo.
  WriteFile("empty.dat", "");
  EXPECT_EQ(Diff("empty.dat", "a.dat"), kExitDiffers);
  EXPECT_NE(out_.str().find("record 0 \"Ann\": added\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("group 1 \"Guests\": added\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("ranking: sort type: 0 (none) -> 121 (scores per game)\n"),
            std::string::npos)
      << out_.str();
}

}  // namespace
