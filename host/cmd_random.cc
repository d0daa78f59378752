// Command of the random source: getrandom.
#include "host/command.h"
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "random/trandom.h"

// getrandom minimum maximum: a number from minimum to maximum, both included.
int RunGetRandom(CommandCall& call) {
  TRandom& random = Random();
  random.SetRange(ReadInt(call.word[0]), ReadInt(call.word[1]));
  return call.Int(random.Draw());
}
