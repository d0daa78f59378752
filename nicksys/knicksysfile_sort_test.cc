// Ranking: the order Sort gives, the lookups by position and by name, the
// qualified places, and the ranking's life through record changes and the
// file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "tests/testutil.h"

namespace {

using Db = KNickSysFile;
constexpr std::uint32_t kScores = 0, kGames = 1, kWins = 2, kLoveGames = 99,
                        kLoveChoose = 100, kMoney = 119, kRating = 241;

class SortTest : public DbTest {
 protected:
  // The ranking as names from the top.
  std::vector<std::string> Ranking() const {
    std::vector<std::string> names;
    for (std::uint32_t p = 0; p < db_->record_count(); ++p) {
      names.emplace_back(db_->RankNameAt(p));
    }
    return names;
  }
  // Every position and every name agree in both directions.
  void ExpectConsistent() const {
    for (std::uint32_t p = 0; p < db_->record_count(); ++p) {
      const std::string name(db_->RankNameAt(p));
      ASSERT_EQ(db_->FindRankPosition(name), static_cast<std::int32_t>(p)) << name;
      ASSERT_EQ(db_->RankValueByName(name), db_->RankValueAt(p)) << name;
    }
  }
};

// The reference: an insertion sort over the records in record order in
// which an entry moves up past each preceding entry with a strictly smaller
// value, the values compared as floats.
std::vector<std::string> InsertionRanking(const std::vector<std::string>& names,
                                          const std::vector<float>& values) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < names.size(); ++i) {
    order.push_back(i);
    for (std::size_t j = order.size() - 1; j > 0 && values[order[j - 1]] < values[order[j]]; --j) {
      std::swap(order[j - 1], order[j]);
    }
  }
  std::vector<std::string> ranked;
  for (std::size_t i : order) ranked.push_back(names[i]);
  return ranked;
}

TEST_F(SortTest, OrderIsThatOfTheStableInsertionSort) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<std::int32_t> small(-3, 3), games(0, 4);
  std::vector<std::string> names;
  std::vector<std::int32_t> scores, num, love, wins, money;
  for (int i = 0; i < 400; ++i) {
    names.push_back("p" + std::to_string(i));
    scores.push_back(small(gen));
    num.push_back(games(gen));
    love.push_back(games(gen));
    wins.push_back(games(gen));
    // Around 2^24, where neighbouring integers are one float.
    money.push_back((1 << 24) + small(gen));
    db_->SetStat(names[i].c_str(), kScores, scores[i]);
    db_->SetStat(names[i].c_str(), kGames, num[i]);
    db_->SetStat(names[i].c_str(), kLoveGames, love[i]);
    db_->SetStat(names[i].c_str(), kWins, wins[i]);
    db_->SetStat(names[i].c_str(), kMoney, money[i]);
  }
  auto ratio = [](std::int32_t v, std::int32_t d) {
    return d == 0 ? 0.0f : static_cast<float>(static_cast<double>(v) / d);
  };
  struct Case {
    std::uint32_t stat;
    std::vector<float> values;
  };
  std::vector<Case> cases(6);
  cases[0].stat = kScores;
  cases[1].stat = 120;           // scores per numgames
  cases[2].stat = 120 + kMoney;  // money per lovenumgames
  cases[3].stat = kRating;
  cases[4].stat = kMoney;        // compared as floats, not as integers
  cases[5].stat = 120 + kWins;   // wins per numgames
  for (std::size_t i = 0; i < names.size(); ++i) {
    const double w = static_cast<float>(wins[i]), g = static_cast<float>(num[i]);
    const double q = g == 0 ? 0 : w / g + 1;
    cases[0].values.push_back(static_cast<float>(scores[i]));
    cases[1].values.push_back(ratio(scores[i], num[i]));
    cases[2].values.push_back(ratio(money[i], love[i]));
    cases[3].values.push_back(g == 0 ? 0.0f : static_cast<float>(q * (w * w / g) * q));
    cases[4].values.push_back(static_cast<float>(money[i]));
    cases[5].values.push_back(ratio(wins[i], num[i]));
  }
  for (const Case& c : cases) {
    db_->Sort(c.stat);
    EXPECT_EQ(db_->sort_type(), static_cast<std::int32_t>(c.stat + 1));
    ASSERT_EQ(Ranking(), InsertionRanking(names, c.values)) << "stat " << c.stat;
    for (std::uint32_t p = 0; p < names.size(); ++p) {
      const std::int32_t i = db_->FindRecord(db_->RankNameAt(p));
      ASSERT_EQ(db_->RankValueAt(p), c.values[i]) << "stat " << c.stat << " position " << p;
    }
    ExpectConsistent();
  }
}

TEST_F(SortTest, RatiosFromNinetyNineOnDivideByLovenumgames) {
  // A: 6 love choices in 2 love games of 6 games; B: 4 in 4 of 1.
  db_->SetStat("A", kLoveChoose, 6);
  db_->SetStat("A", kLoveGames, 2);
  db_->SetStat("A", kGames, 6);
  db_->SetStat("B", kLoveChoose, 4);
  db_->SetStat("B", kLoveGames, 4);
  db_->SetStat("B", kGames, 1);
  db_->Sort(120 + kLoveChoose);
  EXPECT_EQ(Ranking(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(db_->RankValueAt(0), 3.0f);
  EXPECT_EQ(db_->StatValue("A", 120 + kLoveChoose), 1.0);  // per numgames
  db_->Sort(120 + kLoveGames);  // the first of them: lovenumgames itself
  EXPECT_EQ(db_->RankValueAt(0), 1.0f);
  EXPECT_EQ(db_->RankValueAt(1), 1.0f);
  db_->Sort(120 + kMoney);  // money too, and 0 without love games
  EXPECT_EQ(db_->RankValueAt(0), 0.0f);
  db_->SetStat("A", 98, 12);  // countletter is the last ratio per numgames
  db_->Sort(120 + 98);
  EXPECT_EQ(db_->RankValueAt(0), 2.0f);
}

TEST_F(SortTest, ZeroGamesRankBetweenPositiveAndNegativeRatios) {
  db_->SetStat("Neg", kScores, -4);
  db_->SetStat("Neg", kGames, 2);
  db_->SetStat("None", kScores, 50);
  db_->SetStat("Pos", kScores, 1);
  db_->SetStat("Pos", kGames, 4);
  db_->Sort(120);
  EXPECT_EQ(Ranking(), (std::vector<std::string>{"Pos", "None", "Neg"}));
  EXPECT_EQ(db_->RankValueAt(0), 0.25f);
  EXPECT_EQ(db_->RankValueByName("NONE"), 0.0f);
  EXPECT_EQ(db_->RankValueAt(2), -2.0f);
}

TEST_F(SortTest, WithoutRecordsOrRankingTheQueriesAnswerNone) {
  db_->Sort(kScores);
  EXPECT_EQ(db_->sort_type(), 0);
  db_->AddRecord("Ann");
  EXPECT_EQ(db_->FindRankPosition("Ann"), Db::kNoIndex);
  EXPECT_EQ(db_->RankValueAt(0), -1.0f);
  EXPECT_EQ(db_->RankNameAt(0), "");
  EXPECT_EQ(db_->RankValueByName("Ann"), -1.0f);
  EXPECT_EQ(db_->RecordNameAt(0), "Ann");  // needs no ranking
  EXPECT_EQ(db_->RecordNameAt(1), "");
  db_->Sort(kRating);
  EXPECT_EQ(db_->sort_type(), 242);
  EXPECT_EQ(db_->RankValueAt(1), -1.0f);
  EXPECT_EQ(db_->RankNameAt(0xFFFFFFFFu), "");
  EXPECT_EQ(db_->RankValueByName("Nobody"), -1.0f);
  // The last record gone, the sort type stays and sorting changes nothing.
  db_->DeleteRecord("Ann");
  db_->Sort(kScores);
  EXPECT_EQ(db_->sort_type(), 242);
  // A sort type must stay a positive int32: such an index is ignored.
  db_->AddRecord("Bob");
  db_->Sort(static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()));
  db_->Sort(0xFFFFFFFFu);
  EXPECT_EQ(db_->sort_type(), 242);
}

TEST_F(SortTest, TheRankingIsASnapshotThatFollowsRecordChanges) {
  for (int i = 0; i < 6; ++i) db_->SetStat(("p" + std::to_string(i)).c_str(), kScores, i % 3);
  db_->Sort(kScores);
  EXPECT_EQ(Ranking(), (std::vector<std::string>{"p2", "p5", "p1", "p4", "p0", "p3"}));
  db_->SetStat("p0", kScores, 99);  // no move until the next sort
  EXPECT_EQ(db_->FindRankPosition("p0"), 4);
  db_->SetStat("Zed", kScores, -5);  // a new record joins the bottom at 0.0
  EXPECT_EQ(db_->FindRankPosition("zed"), 6);
  EXPECT_EQ(db_->RankValueByName("Zed"), 0.0f);
  db_->DeleteRecord("p5");
  db_->RenameRecord("Top", "p2");
  db_->DeleteRecord("p0");
  EXPECT_EQ(Ranking(), (std::vector<std::string>{"Top", "p1", "p4", "p3", "Zed"}));
  ExpectConsistent();
  SaveAndReload();  // the ranking survives a restart
  EXPECT_EQ(db_->sort_type(), 1);
  EXPECT_EQ(Ranking(), (std::vector<std::string>{"Top", "p1", "p4", "p3", "Zed"}));
  EXPECT_EQ(db_->RankValueAt(0), 2.0f);
  ExpectConsistent();
  db_->Sort(kScores);
  EXPECT_EQ(Ranking(), (std::vector<std::string>{"Top", "p1", "p4", "p3", "Zed"}));
  EXPECT_EQ(db_->RankValueByName("zed"), -5.0f);
}

TEST_F(SortTest, QualifiedPlacesCountPositionsWithEnoughGames) {
  // Ranked A B C D E, with these games.
  const char* names[] = {"A", "B", "C", "D", "E"};
  const std::int32_t games[] = {1, 5, 0, 7, 5};
  for (int i = 0; i < 5; ++i) {
    db_->SetStat(names[i], kScores, 10 - i);
    db_->SetStat(names[i], kGames, games[i]);
    db_->SetStat(names[i], kLoveGames, i);
  }
  db_->Sort(kScores);
  struct Row {
    std::int32_t n, min_games;
    bool reverse;
    std::uint32_t games_stat, want;
  };
  const Row rows[] = {
      {1, 5, false, kGames, 2},   // B
      {2, 5, false, kGames, 4},   // D
      {3, 5, false, kGames, 5},
      {4, 5, false, kGames, 0},   // only three qualify
      {1, 5, true, kGames, 5},    // E from the bottom
      {3, 5, true, kGames, 2},
      {0, 5, false, kGames, 1},   // A does not qualify: the count is still 0
      {0, 1, false, kGames, 0},   // A qualifies at once
      {0, 1, true, kGames, 0},
      {-1, 0, false, kGames, 0},
      {1, 3, false, kLoveGames, 4},  // D has 3 love games
      {1, 0, false, 120, 1},      // any index is read as StatValue
  };
  for (const Row& r : rows) {
    EXPECT_EQ(db_->QualifiedPlace(r.n, r.min_games, r.games_stat, r.reverse), r.want)
        << r.n << " " << r.min_games << " " << r.reverse << " " << r.games_stat;
  }
  EXPECT_EQ(db_->QualifiedCount(5, kGames), 3u);
  EXPECT_EQ(db_->QualifiedCount(0, kGames), 5u);
  EXPECT_EQ(db_->QualifiedCount(8, kGames), 0u);
  EXPECT_EQ(db_->QualifiedCount(2, kLoveGames), 3u);
  // Without a ranking every position reads -1.
  db_->ClearRecords();
  Build(3);
  EXPECT_EQ(db_->QualifiedCount(0, kGames), 0u);
  EXPECT_EQ(db_->QualifiedCount(-1, kGames), 3u);
  EXPECT_EQ(db_->QualifiedPlace(2, -1, kGames, false), 2u);
}

TEST_F(SortTest, AFailedDatabaseRanksNothing) {
  Build(2);
  db_->Sort(kScores);
  db_->SaveDatabase();
  CorruptByte(0);
  Reopen();
  db_->Sort(kScores);
  EXPECT_EQ(db_->sort_type(), 0);
  EXPECT_EQ(db_->RankNameAt(0), "");
  EXPECT_EQ(db_->RankValueAt(0), -1.0f);
  EXPECT_EQ(db_->RecordNameAt(0), "");
  EXPECT_EQ(db_->QualifiedCount(-1, kGames), 0u);
}

}  // namespace
