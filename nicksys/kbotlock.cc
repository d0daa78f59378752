// KBotLock: the module's lock beside its database, and the holder's line.
#include "nicksys/kbotlock.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The holder's line: "process <id> start <start> program <name>", padded
// with spaces to a fixed size and ended by a newline, written over the
// last holder's line in place (so a full disk, which has no room for a
// new block, still takes it once the file has been written before).
constexpr std::uint32_t kLineSize = 128;

// A holder that is another process's starting may find the lock taken for
// an instant by a tool that is asking who holds it: it tries this many
// times, kRetryMs apart.
constexpr int kTakeTries = 10;
constexpr unsigned kRetryMs = 20;

void FormatLine(const kport::ProcessIdentity& who, char (&line)[kLineSize]) {
  std::memset(line, ' ', sizeof line);
  char text[kLineSize];
  const int n = std::snprintf(text, sizeof text, "process %" PRIu64 " start %" PRIu64 " program %s",
                              who.id, who.start, who.program);
  const std::size_t length = n < 0 ? 0 : std::min<std::size_t>(n, kLineSize - 1);
  std::memcpy(line, text, length);
  line[kLineSize - 1] = '\n';
}

// The identity in a holder's line; false when it is not one.
bool ParseLine(const char* text, std::uint32_t size, kport::ProcessIdentity* who) {
  char line[kLineSize + 1];
  const std::uint32_t n = std::min(size, kLineSize);
  std::memcpy(line, text, n);
  line[n] = '\0';
  char* end = std::strchr(line, '\n');
  if (end == nullptr) return false;
  while (end > line && end[-1] == ' ') --end;
  *end = '\0';
  unsigned long long id = 0;
  unsigned long long start = 0;
  int program = 0;
  if (std::sscanf(line, "process %llu start %llu program %n", &id, &start, &program) != 2 ||
      program == 0) {
    return false;
  }
  *who = kport::ProcessIdentity{};
  who->id = id;
  who->start = start;
  std::snprintf(who->program, sizeof who->program, "%s", line + program);
  return true;
}

void ReadHolder(const std::string& path, KBotHolder* holder) {
  holder->held = true;
  kport::OwnedHandle file;
  if (!kport::OpenShared(path.c_str(), /*follow_links=*/false, file.put())) return;
  char text[kLineSize];
  std::uint32_t done = 0;
  while (done < sizeof text) {
    std::uint32_t n = 0;
    if (!kport::Read(file.get(), text + done, sizeof text - done, &n) || n == 0) break;
    done += n;
  }
  holder->known = ParseLine(text, done, &holder->who);
}

}  // namespace

std::string KBotLockPath(const char* db_path) {
  return std::string(db_path, kport::DirectoryLength(db_path)) + kBotLockFileName;
}

std::string KBotHolder::Describe() const {
  if (!known) return "a process that cannot be told";
  std::string text = "process " + std::to_string(who.id);
  if (who.program[0] != '\0') text += std::string(" (") + who.program + ")";
  return text;
}

bool KBotHolder::IsThisProcess() const {
  kport::ProcessIdentity me;
  kport::ThisProcess(&me);
  return known && who.id == me.id && who.start == me.start;
}

KBotHolder KBotLockHolder(const char* db_path) {
  KBotHolder holder;
  try {
    const std::string path = KBotLockPath(db_path);
    if (kport::Probe(path.c_str()) != kport::Kind::kRegular) return holder;
    kport::OwnedHandle probe;
    if (kport::HoldLock(path.c_str(), probe.put())) return holder;
    if (kport::IsHeld(kport::LastError())) ReadHolder(path, &holder);
  } catch (...) {
    // No memory for a path: nothing can be told.
  }
  return holder;
}

KBotLock::KBotLock(const char* db_path) {
  try {
    path_ = KBotLockPath(db_path);
  } catch (...) {
    path_.clear();
  }
}

KBotLock::Result KBotLock::Take() {
  if (held()) return Result::kTaken;
  if (path_.empty()) return Result::kFailed;
  for (int attempt = 0;; ++attempt) {
    if (kport::HoldLock(path_.c_str(), handle_.put())) break;
    error_ = kport::LastError();
    if (kport::IsMissing(error_)) return Result::kNoDirectory;
    if (!kport::IsHeld(error_)) return Result::kFailed;
    if (attempt + 1 == kTakeTries) {
      try {
        ReadHolder(path_, &holder_);
      } catch (...) {
        holder_ = KBotHolder{};
        holder_.held = true;
      }
      return Result::kInUse;
    }
    kport::Sleep(kRetryMs);
  }
  kport::ProcessIdentity me;
  kport::ThisProcess(&me);
  char line[kLineSize];
  FormatLine(me, line);
  if (kport::Seek(handle_.get(), 0)) kport::WriteAll(handle_.get(), line, sizeof line);
  return Result::kTaken;
}
