// Commands of the game stat buffer: the players of the game in progress and
// their statistics, and the merge into the player database. None of them
// writes a result.
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/kstatfile.h"
#include "vocab/statcatalogue.h"

namespace {

// incstatt, decstatt, modstatt: player, stat name, amount or value.
int ChangeGameStatCommand(CommandCall& call, StatChange how) {
  GameStats().ChangeGameStat(call.word[0], StatIndex(call.word[1]), ReadInt(call.word[2]), how);
  return RC_CONTINUE;
}

}  // namespace

int RunAddRecT(CommandCall& call) {
  GameStats().AddGamePlayer(call.word[0]);
  return RC_CONTINUE;
}

int RunDelRecT(CommandCall& call) {
  GameStats().DeleteGamePlayer(call.word[0]);
  return RC_CONTINUE;
}

int RunIncStatT(CommandCall& call) { return ChangeGameStatCommand(call, StatChange::kAdd); }
int RunDecStatT(CommandCall& call) { return ChangeGameStatCommand(call, StatChange::kSubtract); }
int RunModStatT(CommandCall& call) { return ChangeGameStatCommand(call, StatChange::kSet); }

int RunChangeNameT(CommandCall& call) {
  GameStats().RenameGamePlayer(call.word[0], call.word[1]);
  return RC_CONTINUE;
}

int RunClearT(CommandCall&) {
  GameStats().ClearGame();
  return RC_CONTINUE;
}

int RunConcatT(CommandCall&) {
  GameStats().MergeInto(Db());
  return RC_CONTINUE;
}
