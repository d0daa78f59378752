// Ranking values and order, as the library's sort computes them.
#include "tools/rankvalue.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "util/asciifold.h"

float RankingValue(const DbFile& db, unsigned stat, std::uint32_t i) {
  if (stat < 120) return static_cast<float>(db.Stat(stat, i));
  if (stat < 240) {
    const unsigned divisor = stat < kFirstLoveRatio ? kNumgamesStat : kLovenumgamesStat;
    const std::int32_t d = db.Stat(divisor, i);
    if (d == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(db.Stat(stat - 120, i)) / d);
  }
  const double w = static_cast<float>(db.Stat(kNumwinStat, i));
  const double g = static_cast<float>(db.Stat(kNumgamesStat, i));
  if (g == 0.0) return 0.0f;
  const double q = w / g + 1;
  return static_cast<float>(q * (w * w / g) * q);
}

std::vector<std::uint32_t> RankRecords(const DbFile& db, unsigned stat) {
  const std::uint32_t n = db.records();
  std::vector<float> value(n);
  for (std::uint32_t i = 0; i < n; ++i) value[i] = RankingValue(db, stat, i);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return value[a] > value[b]; });
  return order;
}

unsigned GamesStatFor(const char* stat_name) {
  for (const char* folded : {"lovenumgames", "lovenumgirl"}) {
    if (EqualsNoCase(stat_name, folded)) return kLovenumgamesStat;
  }
  for (const char* exact : {"lovenumboy", "lovenumchoose", "lovenumdualchoose"}) {
    if (std::strcmp(stat_name, exact) == 0) return kLovenumgamesStat;
  }
  return kNumgamesStat;
}
