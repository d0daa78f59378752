// The leaderboard's ranking order.
#include "tools/rankvalue.h"

// Pairs each record's number with its ranking value, has RankByValue sort the pairs, and keeps the
// record numbers; no records give an empty list.
std::vector<std::uint32_t> RankRecords(const DbFile& db, unsigned stat) {
  const std::uint32_t n = db.records();
  std::vector<RankedRecord> entries(n);
  for (std::uint32_t i = 0; i < n; ++i) entries[i] = RankedRecord{RankingValue(db, stat, i), i};
  RankByValue(entries);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t p = 0; p < n; ++p) order[p] = entries[p].record;
  return order;
}
