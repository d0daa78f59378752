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

// incstat, decstat, modstat: player, stat name, amount or value.
int ChangeStatCommand(CommandCall& call, StatChange how) {
  Db().ChangeStat(call.word[0], StatIndex(call.word[1]), ReadInt(call.word[2]), how);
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

int RunIncStat(CommandCall& call) { return ChangeStatCommand(call, StatChange::kAdd); }
int RunDecStat(CommandCall& call) { return ChangeStatCommand(call, StatChange::kSubtract); }
int RunModStat(CommandCall& call) { return ChangeStatCommand(call, StatChange::kSet); }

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
  if (std::strcmp(call.word[2], "mod") == 0) stat += kRatioBase;
  return call.Float3(static_cast<float>(Db().StatValue(call.word[0], stat)));
}
