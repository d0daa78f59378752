// The leaderboard ranks as the library's sort does (stable, from the
// highest, 32-bit floats, the two ratio divisors, the rating), filters by
// games as the qualified scans do, and writes a page that loads nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <regex>

#include "nicksys/knicksysfile.h"
#include "nicksys/statvalue.h"
#include "tools/rankvalue.h"
#include "tools/tools.h"
#include "tests/tooltest.h"

namespace {

// name, scores, numgames, numwin, lovenumgames, money
struct Player {
  const char* name;
  int scores, games, wins, love_games, money;
};

TestDatabase Players() {
  const Player players[] = {
      {"Ann", 10, 4, 2, 2, 10},  {"Ben", 10, 2, 1, 0, 9}, {"Cid", 30, 0, 0, 1, 4},
      {"Dan", -5, 5, 5, 4, 40},  {"Eve", 7, 2, 0, 8, 0},
  };
  TestDatabase db;
  for (const Player& p : players) {
    TestRecord r;
    r.name = p.name;
    r.stats[0] = p.scores;
    r.stats[1] = p.games;
    r.stats[2] = p.wins;
    r.stats[99] = p.love_games;
    r.stats[119] = p.money;
    db.records.push_back(r);
  }
  db.records[0].texts[0] = "\xCC\xE0\xF4\xE8\xEE\xE7\xE8";  // Ann's own title
  db.records[3].texts[2] = "staff";                         // Dan takes the group's
  db.groups = {TestGroup{"Staff", "\xC0\xE4\xEC\xE8\xED", "", "", {}, {}}};
  return db;
}

class LeaderboardTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    WriteDb("p.dat", Players());
    db_.Examine(ReadFile("p.dat"));
  }
  std::string Names(unsigned stat) {
    std::string names;
    for (std::uint32_t i : RankRecords(db_, stat)) names += std::string(db_.Name(i)) + " ";
    return names;
  }
  // The rows of the page: "place name title value games" each.
  std::vector<std::string> Rows(const std::string& page) {
    static const std::regex row(
        "<tr class=\"row\" data-place=\"(\\d+)\"><td class=\"place\">\\d+</td>"
        "<td class=\"name\">([^<]*)</td><td class=\"title\">([^<]*)</td>"
        "<td class=\"value\">([^<]*)</td><td class=\"games\">([^<]*)</td></tr>");
    std::vector<std::string> rows;
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it) {
      rows.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " +
                     (*it)[4].str() + " " + (*it)[5].str());
    }
    return rows;
  }
  int Board(const std::string& stat, bool mod, long long min_games, long long top) {
    LeaderboardOptions o;
    o.path = "p.dat";
    o.stat = stat;
    o.mod = mod;
    o.min_games = min_games;
    o.top = top;
    o.html = "top.html";
    o.force = true;
    err_.str("");
    return RunLeaderboard(o, err_);
  }
  DbFile db_;
};

TEST_F(LeaderboardTest, RanksByTheSortsRules) {
  EXPECT_EQ(Names(0), "Cid Ann Ben Eve Dan ");             // equal 10s keep record order
  EXPECT_EQ(Names(120), "Ben Eve Ann Cid Dan ");           // per game; 0 games rank at 0
  EXPECT_EQ(Names(241), "Dan Ann Ben Cid Eve ");           // the rating, 0s in record order
  EXPECT_EQ(Names(300), Names(241));                       // every index from 240 on
  EXPECT_EQ(Names(120 + 119), "Dan Ann Cid Ben Eve ");      // money / lovenumgames
  EXPECT_FLOAT_EQ(RankingValue(db_, 120 + 119, 3), 10.0f);
  EXPECT_FLOAT_EQ(RankingValue(db_, 120 + 98, 3), 0.0f);   // countletter / numgames
  // The rating of 5 wins in 10 games and of 3 in 4.
  TestDatabase two;
  two.records = {TestRecord{}, TestRecord{}};
  two.records[0].stats[1] = 10, two.records[0].stats[2] = 5;
  two.records[1].stats[1] = 4, two.records[1].stats[2] = 3;
  DbFile db;
  db.Examine(EncodeDatabase(two));
  EXPECT_FLOAT_EQ(RankingValue(db, 241, 0), 5.625f);
  EXPECT_NEAR(RankingValue(db, 241, 1), 6.891f, 0.0005f);
}

// The same file ranked by the library's Sort and by RankRecords: the same
// records at every position, with the same bits of the value.
TEST_F(LeaderboardTest, RanksAsTheLibrarysSortOnTheSameFile) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<std::int32_t> small(-3, 3), games(-1, 4);
  TestDatabase ties;  // many equal values, negative games, floats near 2^24
  for (int i = 0; i < 300; ++i) {
    TestRecord r;
    r.name = "p" + std::to_string(i);
    for (int s : {0, 3, 98, 100}) r.stats[s] = small(gen);
    for (int s : {1, 2, 99}) r.stats[s] = games(gen);
    r.stats[119] = (1 << 24) + small(gen);
    ties.records.push_back(r);
  }
  TestDatabase extremes;  // the ends of the int32 range in every rule
  for (std::int32_t v : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                         std::numeric_limits<std::int32_t>::max()}) {
    TestRecord r;
    r.name = "x" + std::to_string(v);
    for (int s : {0, 1, 2, 99, 119}) r.stats[s] = v;
    r.stats[2] = ~v;  // numwin the other way
    extremes.records.push_back(r);
  }
  const std::pair<const char*, TestDatabase> databases[] = {
      {"players", Players()}, {"ties", ties}, {"extremes", extremes}};
  const std::uint32_t stats[] = {0, 1, 119, 120, 120 + 2, 120 + 98, 120 + 99, 120 + 119,
                                 240, 241, 100000};
  for (const auto& [what, database] : databases) {
    const std::string image = EncodeDatabase(database);
    WriteFile("gorlix/stat/nicksys.dat", image);
    KNickSysFile library("gorlix/stat/nicksys.dat");
    ASSERT_FALSE(library.failed()) << what;
    DbFile file;
    file.Examine(image);
    for (std::uint32_t stat : stats) {
      library.Sort(stat);
      const std::vector<std::uint32_t> order = RankRecords(file, stat);
      ASSERT_EQ(order.size(), library.record_count()) << what;
      for (std::uint32_t p = 0; p < order.size(); ++p) {
        ASSERT_EQ(file.Name(order[p]), library.RankNameAt(p))
            << what << " stat " << stat << " position " << p;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(RankingValue(file, stat, order[p])),
                  std::bit_cast<std::uint32_t>(library.RankValueAt(p)))
            << what << " stat " << stat << " position " << p;
      }
    }
  }
}

// Each request's rows: place, name, title (own or the group's), value and
// games, ranked as the sort ranks and kept as the qualified scans count.
TEST_F(LeaderboardTest, PageShowsTheTopRowsWithTitles) {
  const struct {
    const char* stat;
    bool mod;
    long long min_games, top;
    std::vector<std::string> rows;
    const char* also;  // in the page too
  } cases[] = {
      {"Scores", true, 0, 3, {"1 Ben  5.000 2", "2 Eve  3.500 2", "3 Ann Мафиози 2.500 4"},
       "<title>Top 3: scores per game</title>"},
      {"scores", false, 3, 10, {"1 Ann Мафиози 10 4", "2 Dan Админ -5 5"}, "игровые очки"},
      {"lovenumgames", false, 2, 10, {"1 Eve  8 8", "2 Dan Админ 4 4", "3 Ann Мафиози 2 2"},
       "lovenumgames"},
      {"k", false, 0, 2, {"1 Dan Админ 20.000 5", "2 Ann Мафиози 2.250 4"}, "рейтинг"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stat) + (c.mod ? " mod" : "") + " min " +
                 std::to_string(c.min_games) + " top " + std::to_string(c.top));
    ASSERT_EQ(Board(c.stat, c.mod, c.min_games, c.top), kExitOk) << err_.str();
    const std::string page = ReadFile("top.html");
    EXPECT_EQ(Rows(page), c.rows);
    EXPECT_NE(page.find(c.also), std::string::npos);
  }
}

TEST_F(LeaderboardTest, PageHasAChartAndLoadsNothing) {
  ASSERT_EQ(Board("Scores", true, 0, 3), kExitOk) << err_.str();
  const std::string page = ReadFile("top.html");
  EXPECT_NE(page.find("игровые очки / numgames"), std::string::npos);
  EXPECT_NE(page.find("<svg class=\"chart\""), std::string::npos);
  EXPECT_NE(page.find("<g class=\"bar\" data-place=\"3\"><text"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"),
            std::string::npos);
  for (const char* loads : {"src=", "href=", "url(", "@import", "<script", "<link", "<img"}) {
    EXPECT_EQ(page.find(loads), std::string::npos) << loads;
  }
}

TEST_F(LeaderboardTest, BadRequestsWriteNoPage) {
  EXPECT_EQ(Board("scorez", false, 0, 10), kExitBadInput);
  EXPECT_EQ(err_.str(), "nicksys leaderboard: unknown statistic \"scorez\" (nicksys names "
                        "stats lists the statistics, and k for the rating)\n");
  EXPECT_EQ(Board("waskni", false, 0, 10), kExitBadInput);  // a comment, no statistic
  EXPECT_EQ(Board("scores", false, 0, 0), kExitBadInput);
  EXPECT_FALSE(Exists("top.html"));
}

TEST_F(LeaderboardTest, TextsAreReadInTheEncodingAndNoneKeepsThePageAway) {
  // A name with the byte 0x98 (a UTF-8 "И" is D0 98) shows with the
  // replacement character in Windows-1251, and as itself in UTF-8.
  TestDatabase odd = Players();
  odd.records[1].name = "B\xD0\x98n";
  WriteDb("p.dat", odd);
  const struct {
    const char* encoding;
    const char* name;
  } cases[] = {{"cp1251", "BР\xEF\xBF\xBDn"}, {"utf-8", "BИn"}};
  for (const auto& c : cases) {
    LeaderboardOptions o;
    o.path = "p.dat";
    o.stat = "scores";
    o.html = "top.html";
    o.force = true;
    o.encoding = c.encoding;
    err_.str("");
    ASSERT_EQ(RunLeaderboard(o, err_), kExitOk) << err_.str();
    EXPECT_NE(ReadFile("top.html").find(std::string("<td class=\"name\">") + c.name + "</td>"),
              std::string::npos)
        << c.encoding;
  }
}

// A name or title too long for a window is cut with an ellipsis, the whole
// of it in the tooltip of its cell and of its bar; a control byte shows as
// U+FFFD in the table and the chart alike, and markup is escaped in both.
TEST_F(LeaderboardTest, LongAndOddNamesAreShownWholeInTooltipsAndNeverRaw) {
  TestDatabase odd = Players();
  odd.records[0].name = std::string(499, 'W');
  odd.records[0].texts[0] = std::string(41, 'T');
  odd.records[1].name = "B\x01\x1B[1m\x7Fn";
  odd.records[2].name = "<i>&\"'";
  odd.records[3].name = std::string(40, '\xC6');  // forty Cyrillic Zhe fit whole
  WriteDb("p.dat", odd);
  ASSERT_EQ(Board("scores", false, 0, 10), kExitOk) << err_.str();
  const std::string page = ReadFile("top.html");
  const std::string w499(499, 'W');
  std::string zhe40, zhe19;
  for (int k = 0; k < 40; ++k) (k < 19 ? zhe19 : zhe40) += "Ж";
  zhe40 = zhe19 + zhe40;
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const std::string& want : {
           "<td class=\"name\" title=\"" + w499 + "\">" + std::string(39, 'W') + ellipsis + "</td>",
           "<td class=\"title\" title=\"" + std::string(41, 'T') + "\">" + std::string(39, 'T') +
               ellipsis + "</td>",
           "<title>" + w499 + "</title><text x=\"0\" y=\"",
           "\">" + std::string(19, 'W') + ellipsis + "</text>",
           "<td class=\"name\">" + zhe40 + "</td>",
           "<title>" + zhe40 + "</title><text x=\"0\" y=\"",
           "\">" + zhe19 + ellipsis + "</text>",
           std::string("<td class=\"name\">B\uFFFD\uFFFD[1m\uFFFDn</td>"),
           std::string(">B\uFFFD\uFFFD[1m\uFFFDn</text>"),
           std::string("<td class=\"name\">&lt;i&gt;&amp;&quot;&#39;</td>"),
           std::string(">&lt;i&gt;&amp;&quot;&#39;</text>"),
       }) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  for (char c : page) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 && b != '\n') << "control byte " << int{b};
  }
}

// The database's own name, shown in the footer, is no more raw than a
// player's: a control byte or a byte that is no UTF-8 shows as U+FFFD.
TEST_F(LeaderboardTest, TheFilesNameInTheFooterIsNeverRaw) {
  const std::string name = "p\x01\xFF<\x1B.dat";
  WriteDb(name, Players());
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) {
    GTEST_SKIP() << "no file name holds a control character here";
  }
  LeaderboardOptions o;
  o.path = name;
  o.stat = "scores";
  o.html = "top.html";
  ASSERT_EQ(RunLeaderboard(o, err_), kExitOk) << err_.str();
  const std::string page = ReadFile("top.html");
  EXPECT_NE(page.find("<footer>nicksys leaderboard of p\uFFFD\uFFFD&lt;\uFFFD.dat</footer>"),
            std::string::npos)
      << page;
  for (char c : page) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE((b < 0x20 && b != '\n') || b == 0xFF) << "byte " << int{b};
  }
}

// A board with no one on it says why, in place of the chart and the table.
TEST_F(LeaderboardTest, AnEmptyBoardSaysThereIsNoOneYet) {
  WriteFile("empty.dat", "");
  WriteDb("none.dat", TestDatabase{});
  const struct {
    const char* path;
    long long min_games;
    const char* says;
  } cases[] = {
      {"empty.dat", 0, "There are no players yet."},
      {"none.dat", 0, "There are no players yet."},
      {"p.dat", 6, "No player has numgames of at least 6 yet."},
  };
  for (const auto& c : cases) {
    LeaderboardOptions o;
    o.path = c.path;
    o.stat = "scores";
    o.min_games = c.min_games;
    o.html = "top.html";
    o.force = true;
    ASSERT_EQ(RunLeaderboard(o, err_), kExitOk) << c.path << ": " << err_.str();
    const std::string page = ReadFile("top.html");
    EXPECT_NE(page.find(std::string("<p class=\"empty\">") + c.says + "</p>"), std::string::npos)
        << c.path << "\n" << page;
    EXPECT_EQ(page.find("<svg"), std::string::npos) << c.path;
    EXPECT_EQ(page.find("<table"), std::string::npos) << c.path;
  }
}

}  // namespace
