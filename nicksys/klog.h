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

// ------------------------------------------------------------- the events
// The database's events, by the words that open them after its path: the
// library logs them in these words, and a host that reads the log back
// tells them by KLogReadLine, never by words of its own.
constexpr const char* kLogNotLoaded = "not loaded";  // the load did not happen
constexpr const char* kLogFailed = "failed";         // failed while loaded
constexpr const char* kLogNotSaved = "not saved (the file keeps the last save)";
constexpr const char* kLogNotSavedAtUnload = "not saved at unload";
constexpr const char* kLogNewNotSaved = "(the new, empty database) not saved";
// A save refused because another program's file there could not be kept.
constexpr const char* kLogNotSavedForeign =
    "not saved (the file keeps what another program put there)";
// In a "not loaded" line: another bot has the database in use.
constexpr const char* kLogInUseByBot = "it is in use by another bot";

enum class KLogKind {
  kOther,      // a line that loses nothing (a backup not kept, a restore)
  kNotLoaded,  // the database was not loaded
  kNotSaved,   // a save or the unload's write-back failed, or the
               // database failed while loaded (nothing more is saved)
};

// One line of the log as a reader takes it.
struct KLogLine {
  bool ours = false;  // written by this process (its id and start)
  KLogKind kind = KLogKind::kOther;
  bool held = false;  // not loaded: another bot or program had the file
  std::string message;  // the line without its time stamp and writer
};
// Reads `line` (without its line end). A line of another process, or one
// without a writer (an older library's), is not ours.
KLogLine KLogReadLine(const std::string& line);

// ------------------------------------------------------------ the writer
// Appends "<local time, ISO 8601> [<process id>:<its start>] <message>" as
// one line to "nicksys.log" in the directory of `db_path` (a path with "/"
// or "\" separators); the writer's id and start (kport::ThisProcess) tell
// its lines from those of other processes in the folder. It also goes,
// on Windows, to the debugger output (a viewer shows it when the log
// cannot be written). The line goes out in one append, whole, however many processes log at once; a log that is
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
