// restore: the backup that each savedata keeps put back in the database's
// place, only when it loads and no program holds the database; the file
// it replaces is kept beside it under a name of its own, the backup stays,
// and the log beside them records it.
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

// Writes `bytes` to a temporary of `path` of this process alone, with the
// mode and owner of `like`, flushed and closed. The temporary is locked
// while the object lives, so a bot's save of the same file never takes it
// for a dead writer's. Null with `*error` (naming `path`, as the user knows
// it) on failure; the temporary is then gone.
std::unique_ptr<KFileTemp> WriteTemporary(const std::string& path, const std::string& like,
                                          const std::string& bytes, std::string* error) {
  auto tmp = std::make_unique<KFileTemp>(path.c_str());
  if (tmp->Begin() && tmp->CopyOwnership(like.c_str()) && WriteAllOf(tmp.get(), bytes) &&
      tmp->Flush() && tmp->Close()) {
    return tmp;
  }
  *error = path + ": cannot be written: " + SystemText(kport::LastError());
  return nullptr;
}

// `dir` with `name` below it, joined by a "/" unless `dir` ends in a
// separator.
std::string Below(const std::string& dir, const char* name) {
  const bool has_slash = dir.back() == '/' || dir.back() == '\\';
  return dir + (has_slash ? "" : "/") + name;
}

}  // namespace

int RunRestore(const std::string& given_dir, std::ostream& out, std::ostream& err) {
  auto refuse = [&](const std::string& why, int status) {
    err << "nicksys restore: " << why << "\n";
    return status;
  };
  // An empty name would put the database below the root folder.
  if (given_dir.empty()) {
    return refuse("no folder given: name the database's folder (gorlix/stat) or the bot's "
                  "folder that holds it",
                  kExitIo);
  }
  // The bot's folder names its database's folder below it, when that one
  // is there and the folder itself holds no database or backup.
  std::string dir = given_dir;
  const std::string below = Below(given_dir, kDatabaseDir);
  if (kport::ProbeTarget(below.c_str(), nullptr) == kport::Kind::kOther &&
      kport::Probe(Below(given_dir, kDatabaseFileName).c_str()) == kport::Kind::kMissing &&
      kport::Probe((Below(given_dir, kDatabaseFileName) + kBackupSuffix).c_str()) ==
          kport::Kind::kMissing) {
    dir = below;
  }
  // Named, in every message and the log, with the platform's one separator.
  const std::string path = KShownPath(Below(dir, kDatabaseFileName));
  const std::string backup = path + kBackupSuffix;

  std::string in_use;
  if (DatabaseInUse(path, &in_use)) {
    return refuse(path + ": " + in_use + "; stop the bot (or unload the library) and restore "
                      "again",
                  kExitIo);
  }
  const kport::Kind current = kport::Probe(path.c_str());
  if (current == kport::Kind::kOther) return refuse(path + ": is not a regular file", kExitIo);
  if (current == kport::Kind::kUnknown) {
    return refuse(path + ": cannot be looked at: " + SystemText(kport::LastError()), kExitIo);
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

  // The new file is written first; the current one is kept under a name
  // no file has just before it is replaced, so that a failure leaves no
  // second name of it behind.
  std::string error;
  const std::unique_ptr<KFileTemp> tmp = WriteTemporary(
      path, current == kport::Kind::kRegular ? path : backup, bak.bytes(), &error);
  if (!tmp) return refuse(error + "; nothing restored", kExitIo);
  std::string kept;  // its suffix
  KFileReplaceReport report;
  if (!ReplaceKeepingAside(tmp->path(), path, ".before-restore-" + UtcStamp(), &kept, &error,
                           &report)) {
    // The temporary is deleted with its object.
    if (report.failed_step != nullptr) {
      error = path + ": cannot be replaced: " + report.failed_step + ": " +
              SystemText(report.error) + (error.empty() ? "" : "; " + error);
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
