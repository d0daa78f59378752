// The global objects of the module and their order of creation and
// destruction: the lock beside the database, the player database, the game
// stat buffer, the random source, the integer tables. The two flood lists
// are not among them: they live as long as the module stays in the process.
#include "host/lifecycle.h"

#include <string>

#include "inttable/kinttablecontainer.h"
#include "nicksys/kbotlock.h"
#include "nicksys/klog.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kstatfile.h"
#include "random/trandom.h"

namespace {

KBotLock* g_lock = nullptr;
KNickSysFile* g_db = nullptr;
KStatFile* g_stats = nullptr;
TRandom* g_random = nullptr;
KIntTableContainer* g_tables = nullptr;
bool g_loaded = false;

void DestroyAll() {
  // The database goes first: its destructor saves it, or puts its last
  // load or save back, where the file no longer holds that.
  delete g_db;
  g_db = nullptr;
  delete g_stats;
  g_stats = nullptr;
  delete g_random;
  g_random = nullptr;
  delete g_tables;
  g_tables = nullptr;
  // Last: the write-back above ran under it.
  delete g_lock;
  g_lock = nullptr;
  g_loaded = false;
}

// The database, loaded only under the lock beside it, which the module
// keeps until it is unloaded: no other bot, and no tool that writes a
// database, touches the file meanwhile. A database that did not load
// writes nothing, and lets the lock go.
KNickSysFile* OpenDatabase() {
  std::string why;
  switch (g_lock->Take()) {
    case KBotLock::Result::kTaken:
    case KBotLock::Result::kNoDirectory: {  // the database fails as it must
      auto* db = new KNickSysFile(kDatabasePath);
      if (db->failed()) g_lock->Release();
      return db;
    }
    case KBotLock::Result::kInUse:
      why = std::string(kLogInUseByBot) + ", " + g_lock->holder().Describe() + ", which holds " +
            KShownPath(g_lock->path()) + ": stop that bot, or give each bot a folder of its own";
      break;
    case KBotLock::Result::kFailed: {
      char text[256];
      kport::ErrorText(g_lock->error(), text, sizeof text);
      why = "its lock " + KShownPath(g_lock->path()) + " cannot be taken (" + text +
            "), and without it another bot could write the file too: check the folder and "
            "the rights on it";
      break;
    }
  }
  return new KNickSysFile(kDatabasePath, KNickSysFile::Refused{why.c_str()});
}

}  // namespace

void LoadModule() {
  if (g_loaded) return;
  try {
    g_lock = new KBotLock(kDatabasePath);
    g_db = OpenDatabase();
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
