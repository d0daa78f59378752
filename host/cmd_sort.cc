// Commands of the ranking: sort, the lookups by place, position and name,
// the qualified places and counts, and the record names in database order.
#include <cstring>

#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/statvalue.h"
#include "vocab/statcatalogue.h"

namespace {

// getsortmodindex, getsortmodindexr: count N, minimum games M, stat name.
int QualifiedPlaceCommand(CommandCall& call, bool reverse) {
  const std::int32_t n = ReadInt(call.word[0]);
  const std::int32_t min_games = ReadInt(call.word[1]);
  return call.Int(Db().QualifiedPlace(n, min_games, QualifyingGamesStat(call.word[2]), reverse));
}

// Positions are 0-based; a negative one wraps far out of range.
std::uint32_t ReadPosition(const char* text) {
  return static_cast<std::uint32_t>(ReadInt(text));
}

}  // namespace

int RunSort(CommandCall& call) {
  unsigned stat = StatIndex(call.word[0]);
  if (std::strcmp(call.word[1], "mod") == 0) stat += kRatioBase;
  Db().Sort(stat);
  return RC_CONTINUE;
}

// The 1-based place, 0 when not ranked.
int RunPlace(CommandCall& call) { return call.Int(Db().FindRankPosition(call.word[0]) + 1); }

// A word that reads as a number other than 0, or that begins with the digit
// 0, is a position; any other word is a player's name.
int RunGetSortStat(CommandCall& call) {
  const char* word = call.word[0];
  const std::int32_t pos = ReadInt(word);
  if (pos != 0 || word[0] == '0') {
    return call.Float3(Db().RankValueAt(static_cast<std::uint32_t>(pos)));
  }
  return call.Float3(Db().RankValueByName(word));
}

int RunGetSortName(CommandCall& call) {
  return call.Text(Db().RankNameAt(ReadPosition(call.word[0])));
}

int RunGetSortModIndex(CommandCall& call) { return QualifiedPlaceCommand(call, false); }
int RunGetSortModIndexR(CommandCall& call) { return QualifiedPlaceCommand(call, true); }

int RunGetNumSortMod(CommandCall& call) {
  const std::int32_t min_games = ReadInt(call.word[0]);
  return call.Int(Db().QualifiedCount(min_games, QualifyingGamesStat(call.word[1])));
}

int RunGetName(CommandCall& call) {
  return call.Text(Db().RecordNameAt(ReadPosition(call.word[0])));
}

int RunGetSortType(CommandCall& call) { return call.Int(Db().sort_type()); }
