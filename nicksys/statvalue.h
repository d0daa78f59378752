// The stat index space and the values derived from one record's stored
// statistics: the ratios, the rating and the value the ranking sorts by.
// The database's columns and the tools' file reader both compute them here,
// through an accessor.
#ifndef NICKSYS_NICKSYS_STATVALUE_H_
#define NICKSYS_NICKSYS_STATVALUE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// Stat indexes: 0 to 119 the stored statistics; kRatioBase + s the ratio of
// stored statistic s to numgames (to lovenumgames in the ranking from
// kLoveRatioBase on); from kRatingBase on the rating.
constexpr std::size_t kNumStats = 120;
constexpr std::uint32_t kStatScores = 0;
constexpr std::uint32_t kStatNumGames = 1;
constexpr std::uint32_t kStatNumWin = 2;
constexpr std::uint32_t kStatLoveNumGames = 99;
constexpr std::uint32_t kRatioBase = kNumStats;
constexpr std::uint32_t kLoveRatioBase = kRatioBase + kStatLoveNumGames;  // 219
constexpr std::uint32_t kRatingBase = 2 * kNumStats;

// How a stored statistic changes (incstat, decstat, modstat and their twins
// of the game stat buffer): `amount` added or subtracted, or the value set.
enum class StatChange { kAdd, kSubtract, kSet };

// `value` changed by `amount` as `how` says. Stored values are 32-bit two's
// complement and wrap: unsigned arithmetic wraps by definition, and the
// conversion back is modular since C++20.
inline std::int32_t ChangedStat(std::int32_t value, std::int32_t amount, StatChange how) {
  const auto u = static_cast<std::uint32_t>(value);
  const auto a = static_cast<std::uint32_t>(amount);
  switch (how) {
    case StatChange::kAdd: return static_cast<std::int32_t>(u + a);
    case StatChange::kSubtract: return static_cast<std::int32_t>(u - a);
    case StatChange::kSet: break;
  }
  return amount;
}

// In the functions below `stat_of(s)` answers a record's stored statistic
// s (s < kNumStats) as an int32_t; they are templates over it so that a
// loop over every record inlines the reads of its columns.

// w²/g × (1 + w/g)² from wins and games taken as 32-bit floats, in double;
// 0 when g is 0. Its magnitude stays below 2^125 (|w| <= 2^31, |g| >= 1
// when not 0), so the result is finite and fits a float wherever stored.
inline double Rating(std::int32_t wins, std::int32_t games) {
  const double w = static_cast<float>(wins);
  const double g = static_cast<float>(games);
  if (g == 0.0) return 0.0;
  const double q = w / g + 1.0;
  return q * (w * w / g) * q;
}

// The record's value for stat index `stat`: the stored value; the ratio
// to numgames, 0 without games; or the rating of numwin and numgames.
template <typename StatOf>
double StatValueOf(std::uint32_t stat, const StatOf& stat_of) {
  if (stat < kNumStats) return stat_of(stat);
  if (stat < kRatingBase) {
    const std::int32_t games = stat_of(kStatNumGames);
    if (games == 0) return 0.0;
    return static_cast<double>(stat_of(stat - kRatioBase)) / games;
  }
  return Rating(stat_of(kStatNumWin), stat_of(kStatNumGames));
}

// The value the ranking sorts the record by: StatValueOf as a 32-bit float,
// except that the ratios from kLoveRatioBase to kRatingBase - 1 divide by
// lovenumgames (0 without love games).
template <typename StatOf>
float SortValueOf(std::uint32_t stat, const StatOf& stat_of) {
  if (stat >= kLoveRatioBase && stat < kRatingBase) {
    const std::int32_t games = stat_of(kStatLoveNumGames);
    if (games == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(stat_of(stat - kRatioBase)) / games);
  }
  return static_cast<float>(StatValueOf(stat, stat_of));
}

// A record's entry in a ranking: its value and its index.
struct RankedRecord {
  float value;
  std::uint32_t record;
};

// Orders the entries as the ranking does: by value, highest first, equal
// values in their order (an insertion sort in which an entry moves up past
// every preceding entry of a strictly smaller value). A NaN never moves
// and nothing moves past it.
void RankByValue(std::vector<RankedRecord>& entries);

#endif  // NICKSYS_NICKSYS_STATVALUE_H_
