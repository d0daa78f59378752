// The library's open of a database file, tried for the tools.
#include "tools/dbhold.h"

#include "nicksys/kfile.h"
#include "nicksys/kport.h"

bool HeldByAnotherProgram(const std::string& path, bool readable, std::string* reason) {
  // Only an existing regular file is opened: the library's open creates a
  // missing one, which a tool must never do.
  if (kport::Probe(path.c_str()) != kport::Kind::kRegular) return false;
  KFile file(path.c_str());
  if (file.Open(KFile::kModeRead)) {
    file.Close();
    return false;
  }
  const int error = kport::LastError();
  if (!readable && !kport::IsBusy(error)) return false;
  char text[256] = "";
  kport::ErrorText(error, text, sizeof text);
  *reason = text;
  return true;
}
