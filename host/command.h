// The command runner: every exported command is one row of commands.inc,
// handed with the host's data buffer to RunCommand, which takes the row's
// parameters and calls the row's handler. The result codes and the data
// buffer's size are the library's interface (include/nicksys.h).
#ifndef NICKSYS_HOST_COMMAND_H_
#define NICKSYS_HOST_COMMAND_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "include/nicksys.h"

constexpr int kMaxParams = 4;

// One call of a command, as its handler sees it.
struct CommandCall {
  char* data;                      // the host's data buffer
  const char* word[kMaxParams];    // the row's parameters, in row order;
                                   // absent optional words are ""

  // Each writer copies the result into the data buffer (cut to fit) and
  // answers RC_RESULT, so a handler ends with `return call.Text(...)`.
  int Text(std::string_view text);
  int Int(std::int64_t value);     // signed decimal
  int Float3(float value);         // the float widened to double, "%.3f"
};

using CommandHandler = int (*)(CommandCall& call);

// Command ids, one per row of commands.inc, in row order.
enum class CommandId : int {
#define CMD(name, words, handler) name,
#include "host/commands.inc"
#undef CMD
  kCount
};

// One parameter of a row's words string (commands.inc's header tells the
// letters): required, the rest of the line, and its buffer's width.
struct ParamSpec {
  bool required;
  bool rest;
  std::size_t width;
};
// Reads the next parameter of a words string into `spec` and moves `words`
// past it; false at its end. The runner takes a row's parameters so.
bool NextParam(const char*& words, ParamSpec* spec);

// Runs command `id` on the data buffer: takes its parameters, answers RC_HALT
// for a missing required one, otherwise calls the handler. Never throws.
int RunCommand(CommandId id, char* data);

// The row's export name, or nullptr for an id out of range.
const char* CommandName(int id);
int CommandCount();

#endif  // NICKSYS_HOST_COMMAND_H_
