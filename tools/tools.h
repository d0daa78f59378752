// The operator tools behind the subcommands of `nicksys`: each reads its
// input, writes its data to standard output or a file and its messages to
// `err`, and answers the exit status: 0 success, 1 the input is bad (the
// message says where), 2 a file cannot be read or written.
#ifndef NICKSYS_TOOLS_TOOLS_H_
#define NICKSYS_TOOLS_TOOLS_H_

#include <ostream>
#include <string>

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitIo = 2;

// info: counts, size, and whether (and why not) the file loads.
int RunInfo(const std::string& path, std::ostream& out, std::ostream& err);

// The texts of the file are read in `encoding`: "cp1251" (the library's
// own, the default) or "utf-8" (the bytes as many IRC clients pass them).

// check: every invariant of the data model, each violation on one line,
// and notes on what loads but is odd (texts that do not convert in
// `encoding` among them).
int RunCheck(const std::string& path, std::ostream& out, std::ostream& err,
             const std::string& encoding = "cp1251");

struct ExportOptions {
  std::string path;             // the database file
  std::string format = "json";  // json | csv
  std::string table = "records";  // csv: records | groups
  std::string out;              // "" or "-": standard output
  bool force = false;
  bool damaged = false;         // also a whole file that does not load
  std::string encoding = "cp1251";
};
int RunExport(const ExportOptions& options, std::ostream& err);

struct ImportOptions {
  std::string json;  // "-": standard input
  std::string out;
  bool force = false;
  // "": as the export's "encoding" member says (cp1251 when it has none);
  // else "cp1251" or "utf-8", which must agree with that member.
  std::string encoding;
};
int RunImport(const ImportOptions& options, std::ostream& err);

struct LeaderboardOptions {
  std::string path;
  std::string stat;
  bool mod = false;
  long long min_games = 0;
  long long top = 10;
  std::string html;
  bool force = false;
  std::string encoding = "cp1251";
};
int RunLeaderboard(const LeaderboardOptions& options, std::ostream& err);

// names: the words of the stat catalogue (with index and comment, in
// UTF-8) and of the privilege, setting, lockset and group-setting slots;
// `table` is "" for all of them, or one of stats, priv, set, lockset, gset.
// The comments are the library's own Windows-1251 bytes: names reads no
// database, so there is no other encoding to read them in.
int RunNames(const std::string& table, std::ostream& out, std::ostream& err);

// diff: what differs between the database files `a` and `b`, one line a
// difference on `out` (what a restore of `b` over `a` would change):
// records and groups added, removed or renamed in letter case, every field
// that changed, the ranking and the sort type. 0 when they hold the same,
// kExitDiffers when they differ, kExitIo when one cannot be read or does
// not load (the message says why).
constexpr int kExitDiffers = 1;
int RunDiff(const std::string& a, const std::string& b, std::ostream& out, std::ostream& err);

// restore: `dir`/nicksys.dat.bak put back as `dir`/nicksys.dat, only when
// the backup loads and no program holds nicksys.dat; the file replaced is
// kept beside it as nicksys.dat.before-restore-<UTC time>, the backup
// stays, and the log beside them records it. 0 when restored; kExitBadInput
// when the backup does not load; kExitIo when a file cannot be read or
// written, or is held.
int RunRestore(const std::string& dir, std::ostream& out, std::ostream& err);

#endif  // NICKSYS_TOOLS_TOOLS_H_
