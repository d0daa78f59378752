// The library's lock and open of a database file, tried for the tools.
#include "tools/dbhold.h"

#include "nicksys/kbotlock.h"
#include "nicksys/kfile.h"
#include "nicksys/klog.h"
#include "nicksys/kport.h"
#include "tools/toolio.h"
#include "util/asciifold.h"

bool HeldByAnotherProgram(const std::string& path, std::string* reason) {
  // Only an existing regular file is opened: the library's open creates a
  // missing one, which a tool must never do.
  if (kport::Probe(path.c_str()) != kport::Kind::kRegular) return false;
  KFile file(path.c_str());
  if (file.Open(KFile::kModeRead)) {
    file.Close();
    return false;
  }
  const int error = kport::LastError();
  kport::OwnedHandle look;
  const bool readable = kport::OpenShared(NativePath(path).c_str(), true, look.put());
  if (!readable && !kport::IsBusy(error)) return false;
  *reason = SystemText(error);
  return true;
}

bool InUseByABot(const std::string& path, std::string* words) {
  const std::size_t dir = kport::DirectoryLength(path.c_str());
  // The library's name for its database, as the file systems compare it.
  if (!EqualsNoCase(std::string_view(path).substr(dir), kDatabaseFileName)) return false;
  const KBotHolder holder = KBotLockHolder(path.c_str());
  if (!holder.held) return false;
  *words = "in use by a bot: " + holder.Describe() + " holds " +
           KShownPath(KBotLockPath(path.c_str()));
  return true;
}

bool HeldByThisProcess(const std::string& path) {
  const KBotHolder holder = KBotLockHolder(path.c_str());
  return holder.held && (!holder.known || holder.IsThisProcess());
}

bool DatabaseInUse(const std::string& path, std::string* words) {
  if (InUseByABot(path, words)) return true;
  std::string reason;
  if (!HeldByAnotherProgram(path, &reason)) return false;
  *words = std::string(kHeldWords) + " (" + reason + ")";
  return true;
}
