// The library's open of a database file, tried for the tools.
#include "tools/dbhold.h"

#include "nicksys/kfile.h"
#include "nicksys/kport.h"
#include "tools/toolio.h"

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
