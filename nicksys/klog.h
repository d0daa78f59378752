// The operator's log beside the database: one line per event that loses
// data or risks it and that no command can show (a database not loaded, a
// save that failed, a backup not kept, the database failed while loaded).
// Nothing is logged in normal operation.
#ifndef NICKSYS_NICKSYS_KLOG_H_
#define NICKSYS_NICKSYS_KLOG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The database's file name in its directory, and its backup's suffix.
constexpr const char* kDatabaseFileName = "nicksys.dat";
constexpr const char* kBackupSuffix = ".bak";

// The log's size limit: a line that would take it past this moves it to
// "<log>.1" first (replacing an older one), so the two stay under 1 MiB
// each.
constexpr std::uint32_t kLogLimitBytes = 1u << 20;

// Appends "<local time, ISO 8601> <message>" as one line to "nicksys.log"
// in the directory of `db_path` (a path with "/" or "\" separators), and
// on Windows hands the line to the debugger output too. The line goes out
// in one append, whole, however many processes log at once; a log that is
// not a regular file with one name (a FIFO, a directory, a hard link to
// another file) is refused without blocking, and a log that cannot be
// written is skipped: logging never fails or holds up an operation. Never
// throws.
void KLogEvent(const char* db_path, const char* message);

// True when the log beside `db_path` takes lines: it is missing (nothing is
// created) or KLogEvent can append to it. False when it refuses them, with
// the reason, naming the log, in `why` ("gorlix/stat/nicksys.log: not a
// regular file, so nothing is logged"; NUL-terminated, cut to fit). Never
// blocks, never throws.
bool KLogUsable(const char* db_path, char* why, std::uint32_t size);

// The log's path for the database at `db_path` into `out` (cut to fit),
// with the platform's separators (KShownPath).
void KLogPath(const char* db_path, char* out, std::uint32_t size);

// `path` as the log and every message show a path: each "/" and "\" the
// platform's own separator (kport::Separator), whichever the caller used.
std::string KShownPath(std::string_view path);
// The same in place, for the `length` bytes at `path`; never allocates.
void KShowSeparators(char* path, std::size_t length);

// The next step for the database at `path` that does not load, as the log
// and `nicksys info` both say it. Where a backup is beside a file of the
// database's name, restoring it comes first: "nicksys restore DIR puts
// nicksys.dat.bak back in its place and keeps this file (nicksys diff PATH
// PATH.bak shows what that changes); "; then "nicksys check PATH lists
// every fault" and, with `with_info`, "; nicksys info PATH tells the
// first". Paths as KShownPath shows them.
std::string KRefusedNextStep(std::string_view path, bool with_info);

// "nicksys restore DIR puts nicksys.dat.bak back in its place" when `path`
// has the database's name and a backup beside it, else "".
std::string KRestoreStep(std::string_view path);

// What a look at a log found (KLogReadFrom).
enum class KLogLook {
  kRead,        // a regular file with one name: its bytes from `from` on
  kMissing,     // no log (nothing was logged yet)
  kNotRegular,  // a FIFO, directory, device or symbolic link: not read
  kLinked,      // a regular file with more than one name: not read
  kUnreadable,  // it is there, but cannot be opened or read
};

// Reads the log at `log_path` from byte `from` to its end into `bytes`,
// with its size in `*size`, when it is a log KLogEvent writes: a regular
// file with one name. The open never waits (a FIFO) and follows no
// symbolic link, and shares the file every way, so that loggers go on.
// For a program that shows the log (the host); may throw std::bad_alloc.
KLogLook KLogReadFrom(const char* log_path, std::uint64_t from, std::string* bytes,
                      std::uint64_t* size);

#endif  // NICKSYS_NICKSYS_KLOG_H_
