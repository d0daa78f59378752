// Commands of the two flood lists: addfloodprot, delfromfloodprot,
// getflooder, addidfloodprot, delfromidfloodprot, getidflooder.
// The two add commands take their own words: they record before they test
// the window word, and a recorded event stays when that word is missing.
#include <cstdint>

#include "floodprot/tfloodprot.h"
#include "floodprot/tidfloodprot.h"
#include "host/command.h"
#include "host/getparam.h"
#include "host/handlers.h"
#include "host/numconv.h"

namespace {

// addfloodprot time nick window, and (`id_list`) addidfloodprot time id
// window text-to-the-end-of-the-line: records the event, then purges the
// list by the window word.
int AddFloodEvent(CommandCall& call, bool id_list) {
  GetParam(call.data, kDataBufSize, ParamBufA, kParamBufSize, 1, false);
  GetParam(call.data, kDataBufSize, ParamBufB, kParamBufSize, 2, false);
  if (id_list) GetParam(call.data, kDataBufSize, ParamBufC, kParamBufSize, 4, true);
  if (ParamBufA[0] == '\0' || ParamBufB[0] == '\0' || (id_list && ParamBufC[0] == '\0')) {
    return RC_HALT;
  }
  const std::int32_t time = ReadInt(ParamBufA);
  if (id_list) {
    IdFloodList().AddEntry(time, ParamBufB, ParamBufC);
  } else {
    NickFloodList().AddEntry(time, ParamBufB);
  }
  // The time is converted and the words copied: buffer A is free again.
  GetParam(call.data, kDataBufSize, ParamBufA, kParamBufSize, 3, false);
  if (ParamBufA[0] == '\0') return RC_HALT;
  const std::int32_t window = ReadInt(ParamBufA);
  if (id_list) {
    IdFloodList().PurgeOlder(time, window);
  } else {
    NickFloodList().PurgeOlder(time, window);
  }
  return RC_CONTINUE;
}

}  // namespace

int RunAddFloodProt(CommandCall& call) { return AddFloodEvent(call, false); }

// delfromfloodprot nick
int RunDelFromFloodProt(CommandCall& call) {
  NickFloodList().RemoveNick(call.word[0]);
  return RC_CONTINUE;
}

// getflooder threshold: the nick, or the empty text.
int RunGetFlooder(CommandCall& call) {
  return call.Text(NickFloodList().FindFlooder(ReadInt(call.word[0])));
}

int RunAddIdFloodProt(CommandCall& call) { return AddFloodEvent(call, true); }

// delfromidfloodprot id
int RunDelFromIdFloodProt(CommandCall& call) {
  IdFloodList().RemoveId(call.word[0]);
  return RC_CONTINUE;
}

// getidflooder threshold: the id, or the empty text.
int RunGetIdFlooder(CommandCall& call) {
  return call.Text(IdFloodList().FindIdFlooder(ReadInt(call.word[0])));
}
