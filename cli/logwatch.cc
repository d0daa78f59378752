// LogWatch: the log's new lines, read through the library's KLogReadFrom
// (which never blocks, and reads only a log the library would write),
// shown and sorted by what they say.
#include "cli/logwatch.h"

#include "nicksys/klog.h"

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
        << ": a database not loaded or not saved cannot be shown; remove it, and the "
           "library logs again\n";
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
  // "<time stamp> <database path> <what happened>..."
  const std::size_t space = line.find(' ');
  const std::string message = space == std::string::npos ? line : line.substr(space + 1);
  const std::size_t name = message.find("nicksys.dat ");
  const std::string what =
      name == std::string::npos ? message : message.substr(name + sizeof "nicksys.dat " - 1);
  if (what.rfind("not loaded", 0) == 0) {
    not_loaded_ = true;
    if (what.find("held by another program") != std::string::npos) held_ = true;
  }
  if (what.rfind("failed", 0) == 0 || message.find(" not saved") != std::string::npos) {
    not_saved_ = true;
  }
  err << "nicksys: warning: " << message << (at.empty() ? "" : "; " + at) << "\n";
}
