// The command runner: takes a row's parameters out of the data buffer,
// answers RC_HALT for a missing required one, and calls the row's handler.
#include "host/command.h"

#include <algorithm>
#include <cstring>

#include "host/getparam.h"
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"
#include "util/float3.h"

namespace {

struct CommandRow {
  const char* name;
  const char* words;
  CommandHandler handler;
};

constexpr CommandRow kCommands[] = {
#define CMD(name, words, handler) {#name, words, handler},
#include "host/commands.inc"
#undef CMD
};

static_assert(sizeof(kCommands) / sizeof(kCommands[0]) ==
              static_cast<std::size_t>(CommandId::kCount));

int Dispatch(const CommandRow& row, char* data) {
  CommandCall call{data, {"", "", "", ""}};
  // 500-byte parameters go into the shared buffers in order; narrower ones
  // into buffers of this call, as wide as the row says, alive until the
  // handler returns.
  char local[kMaxParams][kParamBufSize];
  if (row.words[0] != '*') {
    char* shared[] = {ParamBufA, ParamBufB, ParamBufC};
    int next_shared = 0;
    const char* words = row.words;
    ParamSpec spec;
    for (int i = 0; i < kMaxParams && NextParam(words, &spec); ++i) {
      char* buf = (spec.width == kParamBufSize && next_shared < 3)
                      ? shared[next_shared++]
                      : local[i];
      const std::size_t cap = std::min(spec.width, kParamBufSize);
      GetParam(data, kDataBufSize, buf, cap, i + 1, spec.rest);
      if (spec.required && buf[0] == '\0') return RC_HALT;
      call.word[i] = buf;
    }
  }
  return row.handler(call);
}

}  // namespace

bool NextParam(const char*& words, ParamSpec* spec) {
  const char c = *words;
  if (c == '\0') return false;
  ++words;
  spec->required = (c == 'r' || c == 'R');
  spec->rest = (c == 'R' || c == 'O');
  spec->width = 0;
  while (*words >= '0' && *words <= '9') {
    spec->width = spec->width * 10 + static_cast<std::size_t>(*words++ - '0');
  }
  if (spec->width == 0) spec->width = kParamBufSize;
  return true;
}

int RunCommand(CommandId id, char* data) {
  const int index = static_cast<int>(id);
  if (data == nullptr || index < 0 || index >= CommandCount()) {
    return RC_HALT;
  }
  // Commands are only meaningful between LoadDll and UnloadDll; a host that
  // calls one outside that gets no effect rather than a crash.
  if (!ModuleLoaded()) return RC_CONTINUE;
  try {
    // A database that fails during a command is logged: no command can
    // show it to the operator afterwards.
    const bool was_failed = Db().failed();
    const int rc = Dispatch(kCommands[index], data);
    if (!was_failed && Db().failed()) Db().LogFailedDuring(kCommands[index].name);
    return rc;
  } catch (...) {
    // Operations catch their own allocation failures; this is the last net
    // so that nothing ever unwinds into the host.
    return RC_CONTINUE;
  }
}

const char* CommandName(int id) {
  return (id >= 0 && id < CommandCount()) ? kCommands[id].name : nullptr;
}

int CommandCount() {
  return static_cast<int>(CommandId::kCount);
}

int CommandCall::Text(std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), kDataBufSize - 1);
  if (n > 0) std::memmove(data, text.data(), n);
  data[n] = '\0';
  return RC_RESULT;
}

int CommandCall::Int(std::int64_t value) {
  char buf[24];
  const std::size_t n = FormatInt(value, buf);
  return Text(std::string_view(buf, n));
}

int CommandCall::Float3(float value) {
  char buf[kFloat3BufSize];
  const std::size_t n = FormatFloat3(value, buf);
  return Text(std::string_view(buf, n));
}
