// The leaderboard's ranking of a database file: each record's value as the
// library's sort computes it (nicksys/statvalue.h, over the file's stats
// read in place), and the records in the sort's order.
#ifndef NICKSYS_TOOLS_RANKVALUE_H_
#define NICKSYS_TOOLS_RANKVALUE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nicksys/statvalue.h"
#include "tools/dbfile.h"

// The value by which a sort by stat index `stat` ranks record `i`, as the
// 32-bit float the ranking keeps (SortValueOf). REQUIRES: db.whole(),
// i < db.records().
inline float RankingValue(const DbFile& db, unsigned stat, std::uint32_t i) {
  return SortValueOf(stat, [&db, i](std::size_t s) { return db.Stat(s, i); });
}

// The records in ranking order for `stat`: by RankingValue from the highest
// down, equal values in record order (RankByValue, as the library ranks).
std::vector<std::uint32_t> RankRecords(const DbFile& db, unsigned stat);

#endif  // NICKSYS_TOOLS_RANKVALUE_H_
