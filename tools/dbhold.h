// The database file in its directory: its name, and whether it is in use
// now (a bot holds the lock beside it, or another program holds the file),
// which the tools ask before they say that a file loads and before they
// write onto one.
#ifndef NICKSYS_TOOLS_DBHOLD_H_
#define NICKSYS_TOOLS_DBHOLD_H_

#include <string>

#include "nicksys/klog.h"  // kDatabaseFileName, kBackupSuffix

// The database's folder below the bot's.
constexpr const char* kDatabaseDir = "gorlix/stat";

// The words for a file that another program, not a bot, holds open or
// locked, as the tools say them.
constexpr const char* kHeldWords =
    "held by another program (an editor, a virus scanner, a backup or sync tool)";

// True when another program holds the existing regular file at `path`
// (an editor, a scanner, a backup tool), so that the library's load would
// fail to open it: the library's own exclusive open is tried and released
// at once. When this process can read the file, a refused open can only
// be another program's hold; otherwise only the platform's "held" errors
// count. `*reason` gets the system's text. A missing file, or one that is
// no regular file, is held by nobody.
bool HeldByAnotherProgram(const std::string& path, std::string* reason);

// True when a running bot has the database at `path` in use: `path` is
// named as the library names its database and the lock beside it is held
// by a live process. `*words` gets "in use by a bot: process 1234
// (nicksys.exe) holds DIR/nicksys.lock".
bool InUseByABot(const std::string& path, std::string* words);

// True when this process holds the lock beside the database at `path`:
// its library has the database loaded. A lock held by a process whose line
// cannot be read (a disk too full for it when it was taken) counts as this
// process's.
bool HeldByThisProcess(const std::string& path);

// True when the database at `path` is in use, by a bot (InUseByABot) or by
// another program (HeldByAnotherProgram); `*words` gets what the tools
// say of it: the bot's words, or kHeldWords and the system's reason.
bool DatabaseInUse(const std::string& path, std::string* words);

#endif  // NICKSYS_TOOLS_DBHOLD_H_
