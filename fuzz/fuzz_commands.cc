// Command lines through the command runner, as the host would send them:
// the input is text, one command per line ("name data", the data any bytes
// up to the end of the line), with "!reload" unloading and loading the
// module. A name that is no command still picks one by its hash, so every
// mutation reaches some command. After every call: the result code is 0, 1
// or 3, nothing was written past byte 900 of the data buffer, and codes 0
// and 1 left the buffer byte for byte as it came.
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "floodprot/tfloodprot.h"
#include "floodprot/tidfloodprot.h"
#include "fuzz/fuzzutil.h"
#include "host/command.h"
#include "host/lifecycle.h"
#include "util/asciifold.h"

namespace {

constexpr std::size_t kGuard = 100;
constexpr unsigned char kGuardByte = 0xA5;

int CommandFor(std::string_view name) {
  for (int id = 0; id < CommandCount(); ++id) {
    if (name == CommandName(id)) return id;
  }
  return static_cast<int>(HashNoCase(name) % static_cast<unsigned>(CommandCount()));
}

void RunLine(std::string_view line) {
  if (line == "!reload") {
    UnloadModule(0);
    LoadModule();
    return;
  }
  const std::size_t space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  std::string_view data = space == std::string_view::npos ? "" : line.substr(space + 1);
  if (data.size() > kDataBufSize - 1) data = data.substr(0, kDataBufSize - 1);

  unsigned char buf[kDataBufSize + kGuard];
  std::memset(buf, kGuardByte, sizeof buf);
  std::memcpy(buf, data.data(), data.size());
  buf[data.size()] = '\0';
  unsigned char before[kDataBufSize];
  std::memcpy(before, buf, sizeof before);

  const int code = RunCommand(static_cast<CommandId>(CommandFor(name)), reinterpret_cast<char*>(buf));
  if (code != RC_HALT && code != RC_CONTINUE && code != RC_RESULT) FuzzFail("result code");
  for (std::size_t i = kDataBufSize; i < sizeof buf; ++i) {
    if (buf[i] != kGuardByte) FuzzFail("written past byte 900 of the data buffer");
  }
  if (code != RC_RESULT && std::memcmp(before, buf, sizeof before) != 0) {
    FuzzFail("code 0 or 1 changed the data buffer");
  }
  if (code == RC_RESULT && std::memchr(buf, 0, kDataBufSize) == nullptr) {
    FuzzFail("result without its NUL inside the buffer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The database path is relative to the current directory, as in the host.
  static const bool entered = chdir(ScratchDir().c_str()) == 0;
  if (!entered) FuzzFail("cannot enter the scratch directory");
  CleanScratch();
  NickFloodList().Clear();
  IdFloodList().Clear();
  LoadModule();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const std::size_t nl = input.find('\n');
    const std::string_view line = input.substr(0, nl);
    // A NUL ends the host's text: the rest of the line never reaches it.
    RunLine(line.substr(0, line.find('\0')));
    if (nl == std::string_view::npos) break;
    input.remove_prefix(nl + 1);
  }
  UnloadModule(0);
  return 0;
}
