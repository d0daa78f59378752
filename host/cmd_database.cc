// Commands of the database file and its counts.
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"

int RunSaveData(CommandCall&) {
  Db().SaveDatabase();
  return RC_CONTINUE;
}

int RunGetNumRecs(CommandCall& call) { return call.Int(Db().record_count()); }

int RunGetNumGroups(CommandCall& call) { return call.Int(Db().group_count()); }
