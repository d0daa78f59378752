// The global objects of the module and their order of creation and
// destruction: the player database, the game stat buffer, the random
// source, the integer tables. The two flood lists are not among them: they
// live as long as the module stays in the process.
#include "host/lifecycle.h"

#include "inttable/kinttablecontainer.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kstatfile.h"
#include "random/trandom.h"

namespace {

KNickSysFile* g_db = nullptr;
KStatFile* g_stats = nullptr;
TRandom* g_random = nullptr;
KIntTableContainer* g_tables = nullptr;
bool g_loaded = false;

void DestroyAll() {
  // The database goes first: its destructor writes the image of the last
  // load or save back to the file.
  delete g_db;
  g_db = nullptr;
  delete g_stats;
  g_stats = nullptr;
  delete g_random;
  g_random = nullptr;
  delete g_tables;
  g_tables = nullptr;
  g_loaded = false;
}

}  // namespace

void LoadModule() {
  if (g_loaded) return;
  try {
    g_db = new KNickSysFile(kDatabasePath, kDatabaseGrowthStep);
    g_stats = new KStatFile();
    g_random = new TRandom();
    g_tables = new KIntTableContainer();
    g_loaded = true;
  } catch (...) {
    // Out of memory for an object: nothing is left half made, and every
    // command does nothing until a later load succeeds.
    DestroyAll();
  }
}

int UnloadModule(int reason) {
  if (reason == 1) return 0;
  DestroyAll();
  return 1;
}

bool ModuleLoaded() { return g_loaded; }

KNickSysFile& Db() { return *g_db; }
KStatFile& GameStats() { return *g_stats; }
TRandom& Random() { return *g_random; }
KIntTableContainer& IntTables() { return *g_tables; }
