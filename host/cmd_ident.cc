// Commands of identification and the three times of a record.
#include <cstdint>
#include <ctime>

#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"

namespace {

using KNSF = KNickSysFile;

// ReadInt gives a signed 32-bit number, the same width as Now, so a time set by hand and a stamped
// one compare directly.
int SetTime(CommandCall& call, KNSF::TimeField field) {
  Db().SetRecordTime(field, call.word[0], ReadInt(call.word[1]));
  return RC_CONTINUE;
}

int GetTime(CommandCall& call, KNSF::TimeField field) {
  return call.Int(Db().GetRecordTime(field, call.word[0]));
}

// Seconds since 1970 as the file stores times: signed 32 bits.
std::int32_t Now() {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace

int RunModRegTime(CommandCall& call) { return SetTime(call, KNSF::kRegtime); }
int RunModIdentTime(CommandCall& call) { return SetTime(call, KNSF::kIdenttime); }
int RunModUnidentTime(CommandCall& call) { return SetTime(call, KNSF::kUnidenttime); }

int RunModIdentify(CommandCall& call) {
  // Any number but 0 counts as identified: 2 and -1 both pass true.
  Db().SetIdentify(call.word[0], ReadInt(call.word[1]) != 0);
  return RC_CONTINUE;
}

int RunUnidentifyAll(CommandCall&) {
  // The clock is read once per call, so the records stamped by one call share the same second.
  Db().UnidentifyAll(Now());
  return RC_CONTINUE;
}

int RunGetRegTime(CommandCall& call) { return GetTime(call, KNSF::kRegtime); }
int RunGetIdentTime(CommandCall& call) { return GetTime(call, KNSF::kIdenttime); }
int RunGetUnidentTime(CommandCall& call) { return GetTime(call, KNSF::kUnidenttime); }
// The flag goes out as a number: after unidentifyall, a record that was identified answers "0".
int RunGetIdentify(CommandCall& call) { return call.Int(Db().GetIdentify(call.word[0])); }
