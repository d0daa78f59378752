// Commands of the game stat buffer: the players of the game in progress and
// their statistics, and the merge into the player database. None of them
// writes a result.
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/kstatfile.h"
#include "vocab/statcatalogue.h"

namespace {

enum class Change { kInc, kDec, kMod };

// incstatt, decstatt, modstatt: player, stat name, amount or value.
int ChangeGameStatCommand(CommandCall& call, Change how) {
  const char* name = call.word[0];
  const unsigned stat = StatIndex(call.word[1]);
  const std::int32_t amount = ReadInt(call.word[2]);
  switch (how) {
    case Change::kInc: GameStats().IncGameStat(name, stat, amount); break;
    case Change::kDec: GameStats().DecGameStat(name, stat, amount); break;
    case Change::kMod: GameStats().SetGameStat(name, stat, amount); break;
  }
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

int RunIncStatT(CommandCall& call) { return ChangeGameStatCommand(call, Change::kInc); }
int RunDecStatT(CommandCall& call) { return ChangeGameStatCommand(call, Change::kDec); }
int RunModStatT(CommandCall& call) { return ChangeGameStatCommand(call, Change::kMod); }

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
