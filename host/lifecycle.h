// The module's global objects: created by LoadDll, destroyed by UnloadDll,
// reached by the command handlers through these accessors.
#ifndef NICKSYS_HOST_LIFECYCLE_H_
#define NICKSYS_HOST_LIFECYCLE_H_

class KIntTableContainer;
class KNickSysFile;
class KStatFile;
class TRandom;

// The database file, relative to the host's current directory.
constexpr const char* kDatabasePath = "gorlix\\stat\\nicksys.dat";

// Creates the global objects in their order; a second call while loaded
// does nothing. Never throws; when memory for an object cannot be had the
// module stays unloaded and every command does nothing.
void LoadModule();

// Declines reason 1 (answers 0, changes nothing); any other reason destroys
// the global objects in their order and answers 1.
int UnloadModule(int reason);

// True between a LoadModule that created every object and the UnloadModule
// that destroys them.
bool ModuleLoaded();

// The global objects. REQUIRES: ModuleLoaded().
KNickSysFile& Db();
KStatFile& GameStats();
TRandom& Random();
KIntTableContainer& IntTables();

#endif  // NICKSYS_HOST_LIFECYCLE_H_
