// LogWatch: the log's new lines, read through the library's KLogReadFrom
// (which never blocks, and reads only a log the library would write),
// shown and sorted by what they say.
#include "cli/logwatch.h"

#include <string>
#include <string_view>
#include <vector>

#include "nicksys/klog.h"
#include "nicksys/kport.h"
#include "tools/dbhold.h"

LogWatch::LogWatch(const std::string& db_path) : db_path_(db_path) {
  char log[1024];
  KLogPath(db_path.c_str(), log, sizeof log);
  path_ = log;
}

void LogWatch::Start() {
  std::string bytes;
  std::uint64_t size = 0;
  KLogReadFrom(path_.c_str(), UINT64_MAX, &bytes, &size);
  seen_ = size;
}

void LogWatch::Look(std::ostream& err, const std::string& at) {
  std::string bytes;
  std::uint64_t size = 0;
  const KLogLook look = KLogReadFrom(path_.c_str(), seen_, &bytes, &size);
  if (look != KLogLook::kRead && look != KLogLook::kMissing) {
    if (refusal_said_) return;
    refusal_said_ = true;
    // The library's own reason, which its log refuses by; the look here
    // only keeps the host from reading such a file.
    char why[1024] = "";
    std::string reason;
    if (!KLogUsable(db_path_.c_str(), why, sizeof why) && why[0] != '\0') {
      reason = why;
    } else {
      reason = path_ + (look == KLogLook::kNotRegular ? ": not a regular file"
                                : look == KLogLook::kLinked  ? ": a hard link to another file"
                                                            : ": cannot be read");
    }
    err << "nicksys: warning: " << reason
        << ": why a database was not loaded or not saved cannot be shown; remove it, and "
           "the library logs again\n";
    return;
  }
  if (look == KLogLook::kMissing) {
    seen_ = 0;
    return;
  }
  if (size < seen_) {
    // The log was moved aside to "<log>.1" to make room: the lines after
    // the last look begin there and go on in the new log.
    const std::string old = path_ + ".1";
    std::string older;
    std::uint64_t old_size = 0;
    if (KLogReadFrom(old.c_str(), seen_, &older, &old_size) != KLogLook::kRead) older.clear();
    if (KLogReadFrom(path_.c_str(), 0, &bytes, &size) != KLogLook::kRead) bytes.clear();
    bytes.insert(0, older);
    seen_ = 0;
  }
  // Whole lines only; a line still being written waits for the next look.
  const std::size_t end = bytes.rfind('\n');
  if (end == std::string::npos) return;
  seen_ = size - (bytes.size() - end - 1);
  std::size_t from = 0;
  while (from <= end) {
    const std::size_t eol = bytes.find('\n', from);
    std::string line = bytes.substr(from, eol - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) Show(err, line, at);
    from = eol + 1;
  }
}

void LogWatch::Show(std::ostream& err, const std::string& line, const std::string& at) {
  // Only this process's lines: another bot's or a tool's in the same
  // folder are not about this run.
  const KLogLine read = KLogReadLine(line);
  if (!read.ours) return;
  if (read.kind == KLogKind::kNotLoaded) {
    not_loaded_ = true;
    if (read.held) held_ = true;
  }
  if (read.kind == KLogKind::kNotSaved) not_saved_ = true;
  err << "nicksys: warning: " << read.message << (at.empty() ? "" : "; " + at) << "\n";
}

// ---------------------------------------------------------------- DiskWatch

bool DiskWatch::Take(Print* print) const {
  kport::FileId id;
  if (kport::Probe(db_path_.c_str()) != kport::Kind::kRegular ||
      kport::ProbeTarget(db_path_.c_str(), &id) != kport::Kind::kRegular) {
    return false;
  }
  print->device = id.device;
  print->file = id.file;
  kport::OwnedHandle file;
  if (!kport::OpenAlways(db_path_.c_str(), /*read=*/true, file.put())) return false;
  // FNV-1a over the bytes: the write-back must give back the same ones.
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t size = 0;
  static char buffer[1 << 16];
  for (;;) {
    std::uint32_t done = 0;
    if (!kport::Read(file.get(), buffer, sizeof buffer, &done)) return false;
    if (done == 0) break;
    for (std::uint32_t i = 0; i < done; ++i) {
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
    size += done;
  }
  print->size = size;
  print->hash = hash;
  return true;
}

std::size_t DiskWatch::KeptBeside() const {
  std::vector<std::string> names;
  if (!kport::ListSiblings(db_path_.c_str(), &names)) return 0;
  std::size_t n = 0;
  for (const std::string& name : names) {
    for (const std::string_view kind : {".other", ".current"}) {
      n += name.size() > kind.size() &&
                   name.compare(name.size() - kind.size(), kind.size(), kind) == 0
               ? 1
               : 0;
    }
  }
  return n;
}

bool DiskWatch::AfterLoad() {
  loaded_ = HeldByThisProcess(db_path_);
  known_ = loaded_ && Take(&last_);
  kept_ = KeptBeside();
  return loaded_;
}

bool DiskWatch::AfterSave() {
  if (!loaded_) return true;  // nothing to save: said at the load
  Print now;
  if (!Take(&now)) return false;  // gone or unreadable: last_ is still the one
  const bool replaced = !known_ || now.device != last_.device || now.file != last_.file;
  if (replaced) last_ = now;
  known_ = true;
  kept_ = KeptBeside();
  return replaced;
}

bool DiskWatch::AfterUnload() {
  if (!loaded_ || HeldByThisProcess(db_path_)) return true;  // declined: still loaded
  loaded_ = false;
  if (!known_) return true;
  Print now;
  if (Take(&now) && now.size == last_.size && now.hash == last_.hash) return true;
  // Another program wrote into the file in place: the library kept that
  // file or the bot's state beside it, and said so in the log.
  return KeptBeside() > kept_;
}
