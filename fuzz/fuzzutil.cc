/*
 * Drives the loaded module with fuzz input and stops the process through FuzzFail at the first
 * broken promise. RunFreshInput loads the module and passes the bytes to RunLines, which hands
 * each line to one of two checked runners or reloads the module; the caller then finishes with
 * EndInput. Both runners pick the command through CommandFor and compare the data buffer before
 * and after the call. The file helpers share g_memory_files, which sends them to the files in
 * memory once UseMemoryFiles has run, and to the disk before that.
 */
#include "fuzz/fuzzutil.h"

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

#include "floodprot/tfloodprot.h"
#include "floodprot/tidfloodprot.h"
#include "host/command.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"
#include "tests/kport_fault.h"
#include "util/fixedkeyhash.h"

namespace fs = std::filesystem;

const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const fs::path base =
        fs::exists("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d;
    // Two processes may draw the same number. create_directory answers false for a directory that
    // is already there, so the loop draws again until this process has made one of its own.
    do {
      d = base / ("nicksys-fuzz-" + std::to_string(std::rand()));
    } while (!fs::create_directory(d, ec));
    fs::create_directories(d / "gorlix" / "stat");
    return fs::absolute(d).string();
  }();
  // Registered after `dir` is complete, so at exit the handler runs before the string is destroyed
  // and can still read it. The static makes it register once, however often the function is
  // called.
  static const bool cleanup = [] {
    return std::atexit([] {
      std::error_code e;
      fs::remove_all(dir, e);
    }) == 0;
  }();
  (void)cleanup;
  return dir;
}

namespace {
// Set once and not cleared again: a process does not go back to files on disk.
bool g_memory_files = false;  // UseMemoryFiles was called
}  // namespace

void UseMemoryFiles() {
  kfault::UseMemory(true);
  g_memory_files = true;
}

void CleanScratch() {
  if (g_memory_files) {
    kfault::UseMemory(true);  // drops every file in memory
    return;
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(ScratchDir()) / "gorlix" / "stat", ec)) {
    fs::remove(entry.path(), ec);
  }
}

std::string ReadWholeFile(const char* path) {
  if (g_memory_files) {
    std::string bytes;
    kfault::MemoryFile(path, &bytes);
    return bytes;
  }
  // A file that cannot be opened gives an iterator already at its end, hence the empty string for
  // a missing file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const char* path, const std::uint8_t* data, std::size_t size) {
  if (g_memory_files) {
    kfault::SetMemoryFile(path, std::string(reinterpret_cast<const char*>(data), size));
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void CheckToolMessages(std::string_view messages) {
  // A line names a record or two, a field, offsets and counts: a few texts
  // of at most 100 characters each, every byte escaped at worst as \xNN.
  constexpr std::size_t kLongestLine = 4096;
  // Bytes since the last newline, not characters: 4096 of them pass and the 4097th fails. The
  // newline itself skips the control character test below.
  std::size_t line = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto c = static_cast<unsigned char>(messages[i]);
    if (c == '\n') {
      line = 0;
      continue;
    }
    if (++line > kLongestLine) FuzzFail("a tool's message line is too long");
    if (c < 0x20 || c == 0x7F) FuzzFail("a control character in a tool's message");
    if (c == 0xC2 && i + 1 < messages.size() && static_cast<unsigned char>(messages[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(messages[i + 1]) <= 0x9F) {
      FuzzFail("a C1 control character in a tool's message");
    }
  }
}

namespace {

constexpr std::size_t kGuard = 100;
constexpr unsigned char kGuardByte = 0xA5;

int CommandFor(std::string_view name) {
  // Every line of every input names its command: a map, not a walk of the
  // table's names, keeps that out of the fuzzer's profile.
  static const auto* const by_name = [] {
    // The keys are views, so the texts CommandName answers must outlive the map. It is not freed,
    // which leaves nothing to destroy at exit.
    auto* map = new std::unordered_map<std::string_view, int>;
    for (int id = 0; id < CommandCount(); ++id) map->emplace(CommandName(id), id);
    return map;
  }();
  const auto it = by_name->find(name);
  if (it != by_name->end()) return it->second;
  // The unsigned remainder stays within 0 and CommandCount() - 1, so the cast to CommandId names a
  // real command. An empty line has an empty name and comes here too.
  return static_cast<int>(FixedKeyHashNoCase(name) % static_cast<unsigned>(CommandCount()));
}

}  // namespace

int RunCheckedLine(std::string_view line, std::string* answer) {
  const std::size_t space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  std::string_view data = space == std::string_view::npos ? "" : line.substr(space + 1);
  // One byte less than the buffer, which leaves room for the NUL written at data.size().
  if (data.size() > kDataBufSize - 1) data = data.substr(0, kDataBufSize - 1);

  unsigned char buf[kDataBufSize + kGuard];
  // The bytes after the NUL keep the guard value as well, so the comparison with `before` also
  // notices a write behind the text, within the 900 bytes.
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
  // Has to come before the answer is copied: assign reads up to the first NUL and would run past
  // the buffer without one.
  if (code == RC_RESULT && std::memchr(buf, 0, kDataBufSize) == nullptr) {
    FuzzFail("result without its NUL inside the buffer");
  }
  if (answer != nullptr) {
    answer->assign(code == RC_RESULT ? reinterpret_cast<const char*>(buf) : "");
  }
  return code;
}

int RunCheckedFullLine(std::string_view line) {
  const std::size_t space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  std::string_view data = space == std::string_view::npos ? "" : line.substr(space + 1);
  // The full 900 bytes are allowed here, as no NUL is added. The data holds none of its own
  // because RunLines has cut the line at the first one.
  if (data.size() > kDataBufSize) data = data.substr(0, kDataBufSize);
  // Exactly the buffer, at the end of its heap block: AddressSanitizer
  // reports any byte read or written past it. One block serves every line.
  static unsigned char* const buf = new unsigned char[kDataBufSize];
  // For "addrec Bob" the buffer holds "Bob" and then 897 more times 'b', so the last word runs to
  // the very end of the buffer.
  const unsigned char pad = data.empty() ? ' ' : static_cast<unsigned char>(data.back());
  std::memset(buf, pad, kDataBufSize);
  std::memcpy(buf, data.data(), data.size());
  unsigned char before[kDataBufSize];
  std::memcpy(before, buf, sizeof before);

  const int code = RunCommand(static_cast<CommandId>(CommandFor(name)), reinterpret_cast<char*>(buf));
  if (code != RC_HALT && code != RC_CONTINUE && code != RC_RESULT) FuzzFail("result code");
  if (code != RC_RESULT && std::memcmp(before, buf, sizeof before) != 0) {
    FuzzFail("code 0 or 1 changed the data buffer");
  }
  if (code == RC_RESULT && std::memchr(buf, 0, kDataBufSize) == nullptr) {
    FuzzFail("result without its NUL inside the buffer");
  }
  return code;
}

void RunLines(std::string_view input, void (*before_reload)()) {
  // A newline at the end of the input leaves nothing behind it and adds no empty line; an empty
  // line in the middle does run, as a command with an empty name.
  while (!input.empty()) {
    const std::size_t nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    // A NUL ends the host's text: the rest of the line never reaches it.
    line = line.substr(0, line.find('\0'));
    // The whole line must match. "!reload x" goes to RunCheckedLine, where the name "!reload" is
    // looked up like any other.
    if (line == "!reload") {
      if (before_reload != nullptr) before_reload();
      UnloadModule(0);
      LoadModule();
    } else if (line.substr(0, 6) == "!full ") {
      RunCheckedFullLine(line.substr(6));
    } else {
      RunCheckedLine(line);
    }
    if (nl == std::string_view::npos) break;
    input.remove_prefix(nl + 1);
  }
}

void CheckDatabase() {
  if (!ModuleLoaded()) return;
  std::string why;
  if (!Db().CheckInvariants(&why)) {
    std::fprintf(stderr, "database invariant broken: %s\n", why.c_str());
    FuzzFail("database invariant");
  }
}

void RunFreshInput(const std::uint8_t* data, std::size_t size) {
  // The database path is relative to the current directory, as in the host.
  static const bool entered = [] {
    UseMemoryFiles();
    std::error_code ec;
    fs::current_path(ScratchDir(), ec);
    return !ec;
  }();
  if (!entered) FuzzFail("cannot enter the scratch directory");
  LoadModule();
  RunLines(std::string_view(reinterpret_cast<const char*>(data), size), CheckDatabase);
  CheckDatabase();
}

void EndInput() {
  UnloadModule(0);
  CleanScratch();
  // The flood lists outlive an unload, so without these two calls the events of one input would
  // change the answers of the next.
  NickFloodList().Clear();
  IdFloodList().Clear();
}
