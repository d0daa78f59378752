// Statistics: changing, scaling, merging and clearing the stored values, and
// the derived values (per-game ratio, rating).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "nicksys/knicksysfile.h"
#include "tests/testutil.h"

namespace {

using StatsTest = DbTest;
using Db = KNickSysFile;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Money is the last stored stat. Index 120 is the first derived one, and 120 + s reads stat s per
// game.
constexpr std::uint32_t kScores = 0, kGames = 1, kWins = 2, kMoney = 119;

TEST_F(StatsTest, ChangesCreateTheRecordAndWrap) {
  // The record is found or added before the amount is applied, so even a change of nothing leaves
  // a record behind.
  db_->IncStat("Ann", kScores, 0);  // amount 0 only creates the record
  ASSERT_EQ(db_->FindRecord("ann"), 0);
  for (std::uint32_t s = 0; s < kNumStats; ++s) EXPECT_EQ(db_->StatValue("Ann", s), 0.0);

  db_->IncStat("ANN", kMoney, kMax);
  db_->IncStat("ann", kMoney, 1);
  EXPECT_EQ(db_->StatValue("Ann", kMoney), kMin);
  db_->DecStat("Ann", kMoney, 1);
  EXPECT_EQ(db_->StatValue("Ann", kMoney), kMax);
  // Subtracting -5 from kMax passes the top by five: the first step lands on kMin, the other four
  // on kMin + 4.
  db_->DecStat("Ann", kMoney, -5);  // a negative amount raises
  EXPECT_EQ(db_->StatValue("Ann", kMoney), kMin + 4);
  db_->IncStat("Ann", kScores, -7);
  EXPECT_EQ(db_->StatValue("Ann", kScores), -7.0);
  db_->SetStat("Bob", kGames, 42);  // creates Bob as the last record
  EXPECT_EQ(db_->FindRecord("Bob"), 1);
  EXPECT_EQ(db_->StatValue("Bob", kGames), 42.0);
  EXPECT_EQ(db_->StatValue("Ann", kGames), 0.0);
}

// The index is checked before the name is looked up, so a refused change leaves no empty record.
// The calls that change all records make the same check before they pick a column.
TEST_F(StatsTest, DerivedIndexesChangeNothingAndCreateNoRecord) {
  for (std::uint32_t stat : {120u, 239u, 241u, 0xFFFFFFFFu}) {
    db_->IncStat("Ghost", stat, 5);
    db_->DecStat("Ghost", stat, 5);
    db_->SetStat("Ghost", stat, 5);
    db_->IncAllStats(stat, 1.0);
    db_->DecAllStats(stat, 1.0);
  }
  EXPECT_EQ(db_->record_count(), 0u);
}

TEST_F(StatsTest, RatiosDivideByNumgamesAndTheRatingUsesWinsAndGames) {
  struct Row {
    std::uint32_t stored;  // the stored stat given `value`
    std::int32_t value, games, wins;
    std::uint32_t read;    // the index asked for
    double want;
  };
  // The rating is q * (w * w / g) * q with q = w / g + 1. For 10 games and 5 wins q is 1.5 and w *
  // w / g is 2.5, which gives 5.625.
  const Row rows[] = {
      {0, 7, 2, 0, 120, 3.5},               // scores per game
      {0, 7, 0, 0, 120, 0.0},               // no games: 0
      {0, -9, 4, 0, 120, -2.25},
      {0, 1, 3, 0, 120, 1.0 / 3.0},         // the quotient in double
      {1, 6, 6, 0, 121, 1.0},               // numgames itself
      {99, 5, 4, 0, 219, 1.25},             // lovenumgames, yet per numgames
      {119, 3, 8, 0, 239, 0.375},           // money per game
      {0, 0, 10, 5, 241, 5.625},            // the rating, k
      {0, 0, 4, 3, 241, 6.890625},
      {0, 0, 0, 3, 241, 0.0},
      {0, 0, 10, 5, 240, 5.625},            // every index from 240 on
      {0, 0, 10, 5, 0xFFFFFFFFu, 5.625},
      {0, 0, -2, 4, 241, -8.0},             // q = -1, w*w/g = -8
  };
  for (const Row& r : rows) {
    db_->SetStat("P", r.stored, r.value);
    // Written after the stored value, so in the row that stores stat 1 this call overwrites the
    // same cell; that row must give both columns the same number.
    db_->SetStat("P", kGames, r.games);
    db_->SetStat("P", kWins, r.wins);
    EXPECT_DOUBLE_EQ(db_->StatValue("p", r.read), r.want)
        << "read " << r.read << " stored " << r.stored << "=" << r.value << " games "
        << r.games << " wins " << r.wins;
    // The record stays but its stats return to 0, so no row reads a value left by the one before.
    db_->ClearStats();
  }
}

// Ranking values are kept as floats, so a rating must fit one. The largest here comes from wins
// near 2^31 in size and games of 1 or -1: q squared and w * w are each about 2^62, their product
// about 2^124, below the float limit of nearly 2^128.
TEST_F(StatsTest, RatingOfExtremeValuesIsFiniteAsAFloat) {
  for (std::int32_t wins : {kMin, kMax, -1, 1}) {
    for (std::int32_t games : {kMin, kMax, -1, 1}) {
      db_->SetStat("P", kWins, wins);
      db_->SetStat("P", kGames, games);
      const double rating = db_->StatValue("P", 241);
      EXPECT_TRUE(std::isfinite(rating));
      EXPECT_LT(std::fabs(rating), std::numeric_limits<float>::max()) << wins << " " << games;
    }
  }
}

// A failed database ignores changes without adding a record. The answer -1 alone does not prove
// absence, since a stored stat can be -1 too.
TEST_F(StatsTest, AbsentRecordAndFailedDatabaseAnswerMinusOne) {
  EXPECT_EQ(db_->StatValue("Nobody", 0), -1.0);
  db_->IncStat("Ann", kScores, 3);
  db_->SaveDatabase();
  CorruptByte(0);
  Reopen();
  ASSERT_TRUE(db_->failed());
  db_->IncStat("Ann", kScores, 3);
  db_->MergeStats("Ann", "Bob");
  db_->ClearStats();
  EXPECT_EQ(db_->StatValue("Ann", kScores), -1.0);
  EXPECT_EQ(db_->record_count(), 0u);
}

// Each result is v + v * factor, cut toward zero and reduced to its low 32 bits; a decrease is the
// same with the factor negated. For -(2^32 + 5) the remainder is -5, which is raised by 2^32 to
// fit an unsigned value and reads as -5 again once signed.
TEST_F(StatsTest, ScalingStoresTheLowBitsOfTheTruncatedResult) {
  struct Row {
    std::int32_t v;
    double factor;
    bool decrease;
    std::int32_t want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {15, 0.1, false, 16},       // 16.5 truncates toward zero
      {-15, 0.1, false, -16},
      {15, 0.1, true, 13},
      {-15, 0.1, true, -13},
      {0, 0.5, false, 0},
      {1, 4294967300.0, false, 5},       // 2^32 + 5 stores 5
      {-1, 4294967300.0, false, -5},     // -(2^32 + 5) stores -5
      {kMax, 1.0, false, -2},            // 2^32 - 2
      {kMin, 1.0, true, 0},              // kMin - kMin
      {kMin, -1.0, false, 0},
      {7, 1e300, false, 0},              // a multiple of 2^32 far out of range
      {7, inf, false, 7},                // no finite result: unchanged
      {-7, inf, true, -7},
      {0, inf, false, 0},                // 0 * inf is NaN
      {7, nan, false, 7},
  };
  for (const Row& r : rows) {
    // Set afresh for every row, because scaling builds on the value already stored.
    db_->SetStat("P", kMoney, r.v);
    if (r.decrease) {
      db_->DecAllStats(kMoney, r.factor);
    } else {
      db_->IncAllStats(kMoney, r.factor);
    }
    EXPECT_EQ(db_->StatValue("P", kMoney), r.want)
        << r.v << (r.decrease ? " dec " : " inc ") << r.factor;
  }
}

TEST_F(StatsTest, ScalingTouchesOneStatOfEveryRecordAndCreatesNone) {
  db_->SetStat("A", kScores, 10);
  db_->SetStat("A", kGames, 10);
  db_->SetStat("B", kScores, -20);
  // Scaling by 0.5 moves a value away from zero, so -20 becomes -30 rather than -10.
  db_->IncAllStats(kScores, 0.5);
  EXPECT_EQ(db_->StatValue("A", kScores), 15.0);
  EXPECT_EQ(db_->StatValue("B", kScores), -30.0);
  EXPECT_EQ(db_->StatValue("A", kGames), 10.0);
  EXPECT_EQ(db_->record_count(), 2u);
}

TEST_F(StatsTest, MergeAddsEveryStatRemovesTheSecondAndRanksByScores) {
  db_->SetStat("Ann", kScores, 1);
  db_->SetStat("Ann", kMoney, kMax);
  db_->SetStat("Bob", kScores, 5);
  db_->SetStat("Bob", kGames, 3);
  db_->SetStat("Bob", kMoney, 1);
  db_->SetStat("Cid", kScores, 4);
  // Ranked by rating first, which makes the sort type 242; finding 1 after the merge shows that
  // the merge itself sorted again by scores.
  db_->Sort(241);
  db_->MergeStats("ann", "BOB");
  EXPECT_EQ(db_->record_count(), 2u);
  EXPECT_EQ(db_->FindRecord("Bob"), Db::kNoIndex);
  EXPECT_EQ(db_->StatValue("Ann", kScores), 6.0);
  EXPECT_EQ(db_->StatValue("Ann", kGames), 3.0);
  EXPECT_EQ(db_->StatValue("Ann", kMoney), kMin);  // wraps
  EXPECT_EQ(db_->sort_type(), 1);
  // Bob's 5 joins Ann's 1, which lifts her to 6 and past Cid's 4.
  EXPECT_EQ(db_->RankNameAt(0), "Ann");
  EXPECT_EQ(db_->RankNameAt(1), "Cid");
  EXPECT_EQ(db_->RankValueAt(0), 6.0f);
}

// Each refusal comes before anything is added, deleted or sorted, so the score is still 3 and the
// sort type still 0.
TEST_F(StatsTest, MergeNeedsTwoDifferentExistingRecords) {
  db_->SetStat("Ann", kScores, 3);
  db_->MergeStats("Ann", "Nobody");
  db_->MergeStats("Nobody", "Ann");
  db_->MergeStats("Ann", "ANN");  // one record under two spellings
  EXPECT_EQ(db_->record_count(), 1u);
  EXPECT_EQ(db_->StatValue("Ann", kScores), 3.0);
  EXPECT_EQ(db_->sort_type(), 0);
}

// Clearing writes 0 over the ranking's values and leaves its positions alone. A new Sort would put
// Ann first, since equal values keep record order.
TEST_F(StatsTest, ClearZeroesStatsAndRankingValuesButKeepsTheOrder) {
  db_->SetStat("Ann", kScores, 1);
  db_->SetStat("Bob", kScores, 9);
  db_->SetStat("Bob", kMoney, 9);
  db_->Sort(kScores);
  db_->ClearStats();
  EXPECT_EQ(db_->record_count(), 2u);
  EXPECT_EQ(db_->StatValue("Bob", kMoney), 0.0);
  EXPECT_EQ(db_->RankNameAt(0), "Bob");
  EXPECT_EQ(db_->RankValueAt(0), 0.0f);
  EXPECT_EQ(db_->RankValueByName("ann"), 0.0f);
  EXPECT_EQ(db_->sort_type(), 1);
  // Bob is still on top after the reload although all scores are 0, so the order is read from the
  // file and not worked out again.
  SaveAndReload();
  EXPECT_EQ(db_->RankNameAt(0), "Bob");
  EXPECT_EQ(db_->StatValue("Bob", kScores), 0.0);
}

}  // namespace
