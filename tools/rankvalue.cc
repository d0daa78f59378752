// The leaderboard's ranking order.
#include "tools/rankvalue.h"

#include <algorithm>
#include <numeric>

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
