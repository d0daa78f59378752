// Declarations of every command handler, one per row of commands.inc.
#ifndef NICKSYS_HOST_HANDLERS_H_
#define NICKSYS_HOST_HANDLERS_H_

#include "host/command.h"

#define CMD(name, words, handler) int handler(CommandCall& call);
#include "host/commands.inc"
#undef CMD

#endif  // NICKSYS_HOST_HANDLERS_H_
