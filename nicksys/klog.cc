// The operator's log: each line appended in one write, so that any number of
// processes may log at once; moved aside at its limit under a lock.
#include "nicksys/klog.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "nicksys/kbuffile.h"
#include "nicksys/kport.h"

namespace {

constexpr std::uint32_t kMaxPath = 1024;
constexpr std::uint32_t kMaxLine = 1024;

// The writer that moves a full log aside holds its lock; another one waits
// this many times kLockWaitMs for it, then appends to the full log rather
// than wait longer or lose its line.
constexpr int kLockTries = 20;
constexpr unsigned kLockWaitMs = 5;

// Opens the log at `path` to append, refusing anything but a regular file
// with one name: a second name would have the lines land in another file
// too. On refusal `why` (may be null) gets the reason.
bool OpenLog(const char* path, kport::OwnedHandle* log, kport::FileId* id, char* why,
             std::uint32_t size) {
  if (!kport::OpenAppend(path, log->put())) {
    if (why == nullptr) return false;
    const int error = kport::LastError();
    if (kport::Probe(path) == kport::Kind::kOther) {
      std::snprintf(why, size, "%s: not a regular file, so nothing is logged", path);
    } else {
      char text[256];
      kport::ErrorText(error, text, sizeof text);
      std::snprintf(why, size, "%s: cannot be opened (%s), so nothing is logged", path, text);
    }
    return false;
  }
  if (!kport::Identify(log->get(), id) || id->links != 1) {
    if (why != nullptr) {
      std::snprintf(why, size,
                    "%s: has %u names (a hard link to another file), so nothing is logged",
                    path, static_cast<unsigned>(id->links));
    }
    log->Close();
    return false;
  }
  return true;
}

bool SameFile(const kport::FileId& a, const kport::FileId& b) {
  return a.device == b.device && a.file == b.file;
}

// Appends `line` in one write where the platform takes it whole.
void Append(kport::Handle log, const char* line, std::uint32_t length) {
  kport::WriteAll(log, line, length);
}

// Moves the full log `full` (open at `path`) to `old_path` and appends `line`
// to a new log, holding the full one's lock so that two writers never both
// move logs aside (the second would put the new log in place of the old).
// Without the lock in time the line goes to the full log.
void MoveAsideAndAppend(const char* path, const char* old_path, kport::Handle full,
                        const kport::FileId& full_id, const char* line,
                        std::uint32_t length) {
  bool locked = false;
  for (int attempt = 0; attempt < kLockTries && !(locked = kport::TryLock(full)); ++attempt) {
    kport::Sleep(kLockWaitMs);
  }
  if (!locked) {
    Append(full, line, length);
    return;
  }
  // Under the lock: whoever held it before may have moved the log aside
  // already, and then the log at `path` is a new one.
  kport::OwnedHandle now;
  kport::FileId now_id;
  if (!OpenLog(path, &now, &now_id, nullptr, 0)) {
    Append(full, line, length);
    return;
  }
  if (!SameFile(now_id, full_id)) {
    Append(now.get(), line, length);
    return;
  }
  now.Close();
  kport::OwnedHandle fresh;
  kport::FileId fresh_id;
  if (kport::Rename(path, old_path) && OpenLog(path, &fresh, &fresh_id, nullptr, 0)) {
    Append(fresh.get(), line, length);
  } else {
    Append(full, line, length);
  }
}

// "[<process id>:<its start>]": who wrote a line, told apart from every
// other process that may share the folder.
std::string WriterTag() {
  kport::ProcessIdentity me;
  kport::ThisProcess(&me);
  char tag[64];
  std::snprintf(tag, sizeof tag, "[%" PRIu64 ":%" PRIu64 "]", me.id, me.start);
  return tag;
}

bool StartsWith(const std::string& text, const char* words) {
  return text.compare(0, std::strlen(words), words) == 0;
}

}  // namespace

KLogLine KLogReadLine(const std::string& line) {
  KLogLine read;
  // "<time stamp> [<writer>] <database path> <event>..."
  const std::size_t space = line.find(' ');
  std::string rest = space == std::string::npos ? line : line.substr(space + 1);
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t end = rest.find("] ");
    if (end != std::string::npos) {
      read.ours = rest.compare(0, end + 1, WriterTag()) == 0;
      rest.erase(0, end + 2);
    }
  }
  read.message = rest;
  // The database's path has no space in it (the library's own relative
  // path); the event follows it.
  const std::size_t path_end = rest.find(' ');
  const std::string event = path_end == std::string::npos ? "" : rest.substr(path_end + 1);
  if (StartsWith(event, kLogNotLoaded)) {
    read.kind = KLogKind::kNotLoaded;
    read.held = event.find(KBufFile::kHeldByAnother) != std::string::npos ||
                event.find(kLogInUseByBot) != std::string::npos;
  } else if (StartsWith(event, kLogFailed) || StartsWith(event, kLogNotSaved) ||
             StartsWith(event, kLogNotSavedAtUnload) || StartsWith(event, kLogNewNotSaved) ||
             StartsWith(event, kLogNotSavedForeign)) {
    read.kind = KLogKind::kNotSaved;
  }
  return read;
}

void KLogPath(const char* db_path, char* out, std::uint32_t size) {
  if (size == 0) return;
  const int dir = static_cast<int>(kport::DirectoryLength(db_path));
  std::snprintf(out, size, "%.*snicksys.log", dir, db_path);
  KShowSeparators(out, std::strlen(out));  // messages name it
}

bool KLogUsable(const char* db_path, char* why, std::uint32_t size) {
  if (size > 0) why[0] = '\0';
  char path[kMaxPath];
  KLogPath(db_path, path, sizeof path);
  // A missing log is made by the first line; nothing is created here.
  if (kport::Probe(path) == kport::Kind::kMissing) return true;
  kport::OwnedHandle log;
  kport::FileId id;
  return OpenLog(path, &log, &id, size > 0 ? why : nullptr, size);
}

std::string KShownPath(std::string_view path) {
  std::string shown(path);
  KShowSeparators(shown.data(), shown.size());
  return shown;
}

void KShowSeparators(char* path, std::size_t length) {
  const char separator = kport::Separator();
  for (std::size_t i = 0; i < length; ++i) {
    if (path[i] == '/' || path[i] == '\\') path[i] = separator;
  }
}

std::string KRestoreStep(std::string_view path) {
  const std::string shown = KShownPath(path);
  const std::size_t base = kport::DirectoryLength(shown.c_str());
  if (shown.compare(base, std::string::npos, kDatabaseFileName) != 0) return "";
  if (kport::Probe((shown + kBackupSuffix).c_str()) != kport::Kind::kRegular) return "";
  std::string dir = base == 0 ? "." : shown.substr(0, base);
  if (dir.size() > 1 && dir.back() == kport::Separator()) dir.pop_back();
  return "nicksys restore " + dir + " puts " + kDatabaseFileName + kBackupSuffix +
         " back in its place";
}

std::string KRefusedNextStep(std::string_view path, bool with_info) {
  const std::string shown = KShownPath(path);
  std::string step = KRestoreStep(shown);
  if (!step.empty()) {
    step += " and keeps this file (nicksys diff " + shown + " " + shown + kBackupSuffix +
            " shows what that changes); ";
  }
  step += "nicksys check " + shown + " lists every fault";
  if (with_info) step += "; nicksys info " + shown + " tells the first";
  return step;
}

void KLogEvent(const char* db_path, const char* message) {
  char line[kMaxLine];
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  std::size_t n = 0;
  if (local != nullptr) n = std::strftime(line, sizeof line, "%Y-%m-%dT%H:%M:%S ", local);
  n += static_cast<std::size_t>(std::snprintf(line + n, sizeof line - n, "%s ", WriterTag().c_str()));
  // One line however the message reads: a line break in it becomes a space.
  const char* end = kport::LineEnd();
  std::snprintf(line + n, sizeof line - n - std::strlen(end), "%s", message);
  for (char* p = line + n; *p != '\0'; ++p) {
    if (*p == '\n' || *p == '\r') *p = ' ';
  }
  std::strcat(line, end);
  kport::DebugOutput(line);

  char path[kMaxPath];
  char old_path[kMaxPath + 2];
  KLogPath(db_path, path, sizeof path);
  std::snprintf(old_path, sizeof old_path, "%s.1", path);
  const auto length = static_cast<std::uint32_t>(std::strlen(line));
  kport::OwnedHandle log;
  kport::FileId id;
  if (!OpenLog(path, &log, &id, nullptr, 0)) return;  // no directory, refused, ...
  std::uint64_t size = 0;
  if (kport::Size(log.get(), &size) && size + length <= kLogLimitBytes) {
    Append(log.get(), line, length);
    return;
  }
  MoveAsideAndAppend(path, old_path, log.get(), id, line, length);
}

KLogLook KLogReadFrom(const char* log_path, std::uint64_t from, std::string* bytes,
                      std::uint64_t* size) {
  bytes->clear();
  *size = 0;
  kport::OwnedHandle log;
  if (!kport::OpenShared(log_path, /*follow_links=*/false, log.put())) {
    if (kport::IsMissing(kport::LastError())) return KLogLook::kMissing;
    // A regular file that cannot be opened is unreadable; anything else
    // there (a link, a FIFO, which some systems cannot even look at) is
    // no log.
    return kport::Probe(log_path) == kport::Kind::kRegular ? KLogLook::kUnreadable
                                                           : KLogLook::kNotRegular;
  }
  kport::FileId id;
  if (!kport::Identify(log.get(), &id) || !kport::Size(log.get(), size)) {
    return KLogLook::kUnreadable;
  }
  if (id.links > 1) {
    *size = 0;
    return KLogLook::kLinked;
  }
  // A log holds far less than 4 GiB (kLogLimitBytes); one that does not is
  // read no further.
  if (from >= *size || from > UINT32_MAX) return KLogLook::kRead;
  // The bytes up to the size looked at: lines appended since wait for the
  // next look. A read that fails keeps what came before it.
  const std::uint64_t want = *size - from;
  bytes->reserve(static_cast<std::size_t>(want) + 1);
  bool too_large = false;
  if (kport::Seek(log.get(), static_cast<std::uint32_t>(from))) {
    kport::ReadAll(log.get(), want, bytes, &too_large);
  }
  if (bytes->size() > want) bytes->resize(static_cast<std::size_t>(want));
  return KLogLook::kRead;
}
