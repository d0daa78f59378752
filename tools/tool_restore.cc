// restore: the backup that each savedata keeps put back in the database's
// place, only when it loads and no program holds the database; the file
// it replaces is kept beside it under a name of its own, the backup stays,
// and the log beside them records it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "nicksys/kfile.h"
#include "nicksys/klog.h"
#include "nicksys/kport.h"
#include "tools/dbfile.h"
#include "tools/dbhold.h"
#include "tools/report.h"
#include "tools/toolio.h"
#include "tools/tools.h"

namespace {

// "20270102T093012Z": the UTC time in a form every file system takes.
std::string UtcStamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

// Keeps the file at `path` under the name `path` + `suffix`, or, where a
// file has that name, with "-2", "-3", ... after it: an existing file is
// never overwritten. A hard link where the file system has them, else a
// flushed copy created exclusively. True with the name used in `*kept`;
// false with `*error`.
bool KeepCurrent(const std::string& path, const std::string& suffix, std::string* kept,
                 std::string* error) {
  std::string bytes;  // read only where there are no hard links
  bool read = false;
  for (int n = 1;; ++n) {
    *kept = suffix + (n == 1 ? "" : "-" + std::to_string(n));
    const std::string name = path + *kept;
    if (kport::Link(path.c_str(), name.c_str())) return true;
    if (kport::Probe(name.c_str()) != kport::Kind::kMissing) continue;  // taken
    if (!read && !ReadWholeFile(path, &bytes, error)) return false;
    read = true;
    KFile copy(name.c_str());
    if (!copy.Create()) {
      if (kport::Probe(name.c_str()) != kport::Kind::kMissing) continue;
      *error = name + ": cannot be created: " + SystemText(kport::LastError());
      return false;
    }
    if (copy.CopyOwnership(path.c_str()) &&
        (bytes.empty() ||
         copy.WriteFully(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) &&
        copy.Flush() && copy.Close()) {
      return true;
    }
    *error = name + ": cannot be written: " + SystemText(kport::LastError());
    copy.Remove();
    return false;
  }
}

// Writes `bytes` to a temporary of `path` of this process alone, with the
// mode and owner of `like`, flushed and closed. The temporary is locked
// while the object lives, so a bot's save of the same file never takes it
// for a dead writer's. Null with `*error` (naming `path`, as the user knows
// it) on failure; the temporary is then gone.
std::unique_ptr<KFileTemp> WriteTemporary(const std::string& path, const std::string& like,
                                          const std::string& bytes, std::string* error) {
  auto tmp = std::make_unique<KFileTemp>(path.c_str());
  if (tmp->Begin() && tmp->CopyOwnership(like.c_str()) &&
      (bytes.empty() ||
       tmp->WriteFully(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) &&
      tmp->Flush() && tmp->Close()) {
    return tmp;
  }
  *error = path + ": cannot be written: " + SystemText(kport::LastError());
  return nullptr;
}

}  // namespace

int RunRestore(const std::string& dir, std::ostream& out, std::ostream& err) {
  const bool has_slash = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
  const std::string path = dir + (has_slash ? "" : "/") + kDatabaseFileName;
  const std::string backup = path + kBackupSuffix;
  auto refuse = [&](const std::string& why, int status) {
    err << "nicksys restore: " << why << "\n";
    return status;
  };

  std::string in_use;
  if (DatabaseInUse(path, &in_use)) {
    return refuse(path + ": " + in_use + "; stop the bot (or unload the library) and restore "
                      "again",
                  kExitIo);
  }
  const kport::Kind current = kport::Probe(path.c_str());
  if (current != kport::Kind::kRegular && current != kport::Kind::kMissing) {
    return refuse(path + ": " +
                      (current == kport::Kind::kOther ? "is not a regular file"
                                                      : "cannot be looked at"),
                  kExitIo);
  }

  // The backup is checked by the library's own walk, and the bytes checked
  // are the bytes put in place.
  DbFile bak;
  if (!OpenOrReport(backup, "restore", &bak, err)) return kExitIo;
  if (bak.empty_file()) {
    return refuse(backup + ": is empty: in its place the library would start a new, empty "
                           "database; nothing restored",
                  kExitBadInput);
  }
  if (const ImageProblem* fault = bak.first_fault()) {
    return refuse(backup + ": does not load: " + DescribeProblem(bak, *fault) +
                      "; nothing restored (nicksys check " + backup + " lists every fault)",
                  kExitBadInput);
  }

  // The current file is kept first, under a name no file has.
  std::string kept;  // its suffix
  std::string error;
  if (current == kport::Kind::kRegular &&
      !KeepCurrent(path, ".before-restore-" + UtcStamp(), &kept, &error)) {
    return refuse(error + "; nothing restored", kExitIo);
  }

  const std::unique_ptr<KFileTemp> tmp = WriteTemporary(
      path, current == kport::Kind::kRegular ? path : backup, bak.bytes(), &error);
  KFileReplaceReport report;
  if (!tmp || !KFileReplace(tmp->path(), path.c_str(), nullptr, &report)) {
    if (tmp) {
      // The temporary is deleted with its object.
      error = path + ": cannot be replaced: " +
              (report.failed_step != nullptr ? report.failed_step : "rename") + ": " +
              SystemText(report.error);
    }
    // The database is as it was: its second name is not wanted.
    if (!kept.empty() && kport::Probe(path.c_str()) == kport::Kind::kRegular) {
      kport::Delete((path + kept).c_str());
    }
    return refuse(error + "; nothing restored", kExitIo);
  }
  tmp->Keep();
  kport::SyncDirectory(path.c_str());

  const std::string what =
      path + " restored from " + kDatabaseFileName + kBackupSuffix + " by nicksys restore; " +
      (kept.empty() ? std::string("there was no ") + kDatabaseFileName + " to keep"
                    : std::string("the file it replaced is kept as ") + kDatabaseFileName + kept);
  KLogEvent(path.c_str(), what.c_str());
  out << what << "\n";
  return kExitOk;
}
