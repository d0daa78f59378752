// Commands of the records: add, delete, rename, clear, and the lookups.
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"

int RunAddRec(CommandCall& call) {
  Db().AddRecord(call.word[0]);
  return RC_CONTINUE;
}

int RunDelRec(CommandCall& call) {
  Db().DeleteRecord(call.word[0]);
  return RC_CONTINUE;
}

// With only one name the runner answers RC_HALT, so both words hold text here.
int RunChangeName(CommandCall& call) {
  Db().RenameRecord(call.word[0], call.word[1]);
  return RC_CONTINUE;
}

int RunClear(CommandCall&) {
  Db().ClearRecords();
  return RC_CONTINUE;
}

// The index counts from 0 and -1 means no such record; case is ignored, so "bob" finds "Bob".
int RunGetUIndex(CommandCall& call) { return call.Int(Db().FindRecord(call.word[0])); }

// The answer overwrites the data buffer; the runner has already copied the search word out of it.
int RunGetNickSysUser(CommandCall& call) {
  return call.Text(Db().FindUserByCurnick(call.word[0]));
}

int RunGetUserByUnick(CommandCall& call) {
  return call.Text(Db().FindUserByUnick(call.word[0]));
}
