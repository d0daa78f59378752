// The names the host may call in the library: the rows of the command table
// (generated into nicksys_commands.inc from host/commands.inc, so the host
// includes nothing of host/), and the lifecycle. Looking any other name up
// would find whatever the dynamic linker finds under it: on Linux the C
// library's exit or puts.
#ifndef NICKSYS_CLI_COMMANDNAMES_H_
#define NICKSYS_CLI_COMMANDNAMES_H_

#include <algorithm>
#include <iterator>
#include <string_view>

inline constexpr std::string_view kCommandNames[] = {
#define NICKSYS_COMMAND(name) name,
#include "nicksys_commands.inc"
#undef NICKSYS_COMMAND
};

inline constexpr std::string_view kLifecycleNames[] = {"LoadDll", "UnloadDll"};

// True when `name` is exactly one of the command table's names (in its
// letter case; LoadDll and UnloadDll are no commands).
inline bool IsCommandName(std::string_view name) {
  return std::find(std::begin(kCommandNames), std::end(kCommandNames), name) !=
         std::end(kCommandNames);
}

#endif  // NICKSYS_CLI_COMMANDNAMES_H_
