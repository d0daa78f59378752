// The operator's log: appended through KFile, moved aside at its limit.
#include "nicksys/klog.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "nicksys/kfile.h"

namespace {

constexpr std::uint32_t kMaxPath = 1024;
constexpr std::uint32_t kMaxLine = 1024;

}  // namespace

void KLogPath(const char* db_path, char* out, std::uint32_t size) {
  if (size == 0) return;
  const char* slash = std::strrchr(db_path, '/');
  const char* backslash = std::strrchr(db_path, '\\');
  // The later separator wins, so mixed paths work: "a/b\c.dat" gives dir 4 and "a/b\nicksys.log".
  // With no separator, dir is 0 and the bare name remains.
  if (slash == nullptr || (backslash != nullptr && backslash > slash)) slash = backslash;
  const int dir = slash == nullptr ? 0 : static_cast<int>(slash - db_path + 1);
  std::snprintf(out, size, "%.*snicksys.log", dir, db_path);
}

void KLogEvent(const char* db_path, const char* message) {
  char line[kMaxLine];
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  std::size_t n = 0;
  if (local != nullptr) n = std::strftime(line, sizeof line, "%Y-%m-%dT%H:%M:%S ", local);
  // One line however the message reads: a line break in it becomes a space.
  std::snprintf(line + n, sizeof line - n - 1, "%s", message);
  // Starts after the timestamp, or at the line's start when n is 0.
  for (char* p = line + n; *p != '\0'; ++p) {
    if (*p == '\n' || *p == '\r') *p = ' ';
  }
  // The newline always fits: the text was cut to at most 1022 characters, leaving two bytes for it
  // and the NUL.
  std::strcat(line, "\n");
  kport::DebugOutput(line);

  char path[kMaxPath];
  char old_path[kMaxPath + 2];
  KLogPath(db_path, path, sizeof path);
  std::snprintf(old_path, sizeof old_path, "%s.1", path);
  const auto length = static_cast<std::uint32_t>(std::strlen(line));
  {
    // Scoped so that this KFile is gone before the rename and before the second one opens the same
    // path.
    KFile log(path);
    if (!log.Open(KFile::kModeWrite)) return;  // skipped: no directory, locked, ...
    const std::uint64_t size = log.Size();
    // Reaching the limit exactly still fits: at 1048566 bytes a 10-byte line is appended, an
    // 11-byte line moves the log aside.
    if (size != KFile::kNoSize && size + length <= kLogLimitBytes) {
      log.WriteFully(line, length);
      return;
    }
  }
  kport::Rename(path, old_path);
  KFile log(path);
  if (log.Open(KFile::kModeWrite)) log.WriteFully(line, length);
}
