// The stat catalogue: the constant names, stat indexes and
// Windows-1251 comments of the 120 stored statistics and of the rating `k`.
// Pure lookups over tables built into the library; no state, no allocation.
#ifndef NICKSYS_VOCAB_STATCATALOGUE_H_
#define NICKSYS_VOCAB_STATCATALOGUE_H_

#include <cstddef>
#include <cstdint>

#include "nicksys/statvalue.h"

// Stored statistics take indexes 0 to kNumStats - 1; the per-game
// ratio of stored statistic s is kRatioBase + s ("mod"); from kRatingBase
// on the index stands for the rating (statvalue.h).
constexpr unsigned kRatingStatIndex = 241;  // the index of the name `k`

// Names in the catalogue: the stored statistics, then `k`.
constexpr std::size_t kStatNameCount = kNumStats + 1;

// Room that StatComment needs: the longest comment (47 bytes, index 46) and
// its NUL.
constexpr std::size_t kStatCommentBufSize = 48;

// The stat index of `name` (ASCII letters folded, other bytes exact): 0 to
// 119, or 241 for `k`. A name outside the catalogue (`waskni`, "mod", "",
// nullptr) gives 0, the index of `scores`.
unsigned StatIndex(const char* name);

// True when `name` is one of the 121 catalogue names (ASCII letters folded),
// `scores` included; false for `waskni` and every other word. This is what
// `iscorrectstat` answers.
bool IsCorrectStat(const char* name);

// Writes the Windows-1251 comment of `name` (matched as in StatIndex),
// NUL-terminated, into `out` and answers `out`. `waskni` has a comment;
// `rejrating` and any name outside the table yield the empty text.
// REQUIRES: `out` holds at least kStatCommentBufSize bytes.
char* StatComment(const char* name, char* out);

// The catalogue name (lower case, static storage) of stored stat index
// `index` 0 to 119, or nullptr for any other index (241 included).
const char* StatName(unsigned index);

// The games statistic that qualifies a player in a ranking of the stat
// named `stat_name` (`getsortmodindex`, `getnumsortmod`, the leaderboard's
// --min-games): kStatLoveNumGames for the love stats, kStatNumGames for
// every other name. Only two of the love names fold letter case; the other
// three match as written, and the name is not looked up in the catalogue.
std::uint32_t QualifyingGamesStat(const char* stat_name);

#endif  // NICKSYS_VOCAB_STATCATALOGUE_H_
