// The database file in its directory: its name, and whether the library
// could open it now, which the tools ask before they say that a file loads
// and before they replace one.
#ifndef NICKSYS_TOOLS_DBHOLD_H_
#define NICKSYS_TOOLS_DBHOLD_H_

#include <string>

#include "nicksys/klog.h"  // kDatabaseFileName, kBackupSuffix

// The database's folder below the bot's.
constexpr const char* kDatabaseDir = "gorlix/stat";

// The words for a file that another program holds, as the tools say them.
constexpr const char* kHeldWords = "held by another program: is the bot running?";

// True when another program holds the existing regular file at `path`
// (the running bot, which keeps its database locked; an editor; a
// scanner), so that the library's load would fail to open it: the
// library's own exclusive open is tried and released at once. When this
// process can read the file, a refused open can only be another program's
// hold; otherwise only the platform's "held" errors count. `*reason` gets
// the system's text. A missing file, or one that is no regular file, is
// held by nobody.
bool HeldByAnotherProgram(const std::string& path, std::string* reason);

#endif  // NICKSYS_TOOLS_DBHOLD_H_
