// Commands of the address and e-mail lists: addeaddress, deleteeaddress,
// getnumeaddress, geteaddress, findaddress, findemail. List positions are
// taken as the scripts give them, from 0; a word that is no number reads as
// 0, and a negative position is out of range.
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"

// addeaddress name address
int RunAddEaddress(CommandCall& call) {
  Db().AddEaddress(call.word[0], call.word[1]);
  return RC_CONTINUE;
}

// deleteeaddress name position
int RunDeleteEaddress(CommandCall& call) {
  Db().DeleteEaddress(call.word[0], ReadInt(call.word[1]));
  return RC_CONTINUE;
}

// getnumeaddress name
int RunGetNumEaddress(CommandCall& call) {
  return call.Int(Db().GetEaddressCount(call.word[0]));
}

// geteaddress name position
int RunGetEaddress(CommandCall& call) {
  char dotted[kDottedSize];
  return call.Text(Db().GetEaddress(call.word[0], ReadInt(call.word[1]), dotted));
}

// findaddress address [start name]
int RunFindAddress(CommandCall& call) {
  return call.Text(Db().FindByAddress(call.word[1], call.word[0]));
}

// findemail email [start name]
int RunFindEmail(CommandCall& call) {
  return call.Text(Db().FindByEmail(call.word[1], call.word[0]));
}
