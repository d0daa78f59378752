// The values by which the library's sort ranks records, for the
// leaderboard. These restate the sort's rules on a DbFile, one record at a
// time; they are meant to give way to the library's own computation of a
// record's value once the database offers one that works outside a loaded
// KNickSysFile.
#ifndef NICKSYS_TOOLS_RANKVALUE_H_
#define NICKSYS_TOOLS_RANKVALUE_H_

#include <cstdint>
#include <vector>

#include "tools/dbfile.h"

// Stat indexes the rules name.
constexpr unsigned kNumgamesStat = 1;
constexpr unsigned kNumwinStat = 2;
constexpr unsigned kLovenumgamesStat = 99;
constexpr unsigned kFirstLoveRatio = 120 + kLovenumgamesStat;  // 219

// The value by which a sort by stat index `stat` ranks record `i`, as the
// 32-bit float the ranking keeps: below 120 the stored statistic; 120 to
// 218 the statistic (stat - 120) divided by numgames; 219 to 239 divided by
// lovenumgames; from 240 on the rating w^2/g * (1 + w/g)^2 of numwin w and
// numgames g. A divisor of 0 gives 0. REQUIRES: db.whole(), i < records.
float RankingValue(const DbFile& db, unsigned stat, std::uint32_t i);

// The records in ranking order for `stat`: by RankingValue from the highest
// down, equal values in record order (a stable sort comparing 32-bit floats).
std::vector<std::uint32_t> RankRecords(const DbFile& db, unsigned stat);

// The games statistic that a minimum number of games is counted against
// for the statistic named `stat_name`, as the qualified rank scans choose
// it: lovenumgames for lovenumgames and lovenumgirl in any letter case and
// for lovenumboy, lovenumchoose and lovenumdualchoose written in lower case;
// numgames for every other name.
unsigned GamesStatFor(const char* stat_name);

#endif  // NICKSYS_TOOLS_RANKVALUE_H_
