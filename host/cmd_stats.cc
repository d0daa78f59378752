// Commands of the statistics: change one statistic of a player, scale one
// for every player, merge two players, clear them all, and read a stored
// value, a per-game ratio ("mod") or the rating.
#include <cstring>

#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"
#include "vocab/statcatalogue.h"

namespace {

enum class Change { kInc, kDec, kMod };

// incstat, decstat, modstat: player, stat name, amount or value.
int ChangeStatCommand(CommandCall& call, Change how) {
  const char* name = call.word[0];
  const unsigned stat = StatIndex(call.word[1]);
  const std::int32_t amount = ReadInt(call.word[2]);
  switch (how) {
    case Change::kInc: Db().IncStat(name, stat, amount); break;
    case Change::kDec: Db().DecStat(name, stat, amount); break;
    case Change::kMod: Db().SetStat(name, stat, amount); break;
  }
  return RC_CONTINUE;
}

// incallstats, decallstats: stat name, fraction.
int ScaleAllStatsCommand(CommandCall& call, bool decrease) {
  const unsigned stat = StatIndex(call.word[0]);
  const double factor = ReadFraction(call.word[1]);
  if (decrease) {
    Db().DecAllStats(stat, factor);
  } else {
    Db().IncAllStats(stat, factor);
  }
  return RC_CONTINUE;
}

}  // namespace

int RunIncStat(CommandCall& call) { return ChangeStatCommand(call, Change::kInc); }
int RunDecStat(CommandCall& call) { return ChangeStatCommand(call, Change::kDec); }
int RunModStat(CommandCall& call) { return ChangeStatCommand(call, Change::kMod); }

int RunIncAllStats(CommandCall& call) { return ScaleAllStatsCommand(call, false); }
int RunDecAllStats(CommandCall& call) { return ScaleAllStatsCommand(call, true); }

int RunConcatStat(CommandCall& call) {
  Db().MergeStats(call.word[0], call.word[1]);
  return RC_CONTINUE;
}

int RunClearStat(CommandCall&) {
  Db().ClearStats();
  return RC_CONTINUE;
}

// The value goes out through a 32-bit float: "-1.000" for an absent player.
// "mod", compared with case, turns a stat into its per-game ratio.
int RunGetStat(CommandCall& call) {
  unsigned stat = StatIndex(call.word[1]);
  if (std::strcmp(call.word[2], "mod") == 0) stat += kStatModOffset;
  return call.Float3(static_cast<float>(Db().StatValue(call.word[0], stat)));
}
