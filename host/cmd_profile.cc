// Commands of the profile fields: the record's texts (word or rest of line),
// its setting and setting-lock flags, and its privileges.
#include <cstdint>

#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"
#include "vocab/privnames.h"

namespace {

using KNSF = KNickSysFile;

// Setters: word 1 the name, word 2 the text (an absent optional text is ""
// and clears the field).
int SetText(CommandCall& call, KNSF::TextField field) {
  Db().SetProfileText(field, call.word[0], call.word[1]);
  return RC_CONTINUE;
}

int GetText(CommandCall& call, KNSF::TextField field) {
  return call.Text(Db().GetProfileText(field, call.word[0]));
}

// Settings and locks hold 1 for any value but 0.
int SetFlag(CommandCall& call, KNSF::FlagBank bank, unsigned slot) {
  Db().SetRecordFlag(bank, call.word[0], slot, ReadInt(call.word[2]) != 0 ? 1 : 0);
  return RC_CONTINUE;
}

}  // namespace

int RunModTitle(CommandCall& call) { return SetText(call, KNSF::kTitle); }
int RunModTitleTv(CommandCall& call) { return SetText(call, KNSF::kTitletv); }
int RunModAddress(CommandCall& call) { return SetText(call, KNSF::kAddress); }
int RunModUGroup(CommandCall& call) { return SetText(call, KNSF::kUgroup); }
int RunModPass(CommandCall& call) { return SetText(call, KNSF::kPass); }
int RunModCurNick(CommandCall& call) { return SetText(call, KNSF::kCurnick); }
int RunModCurAddress(CommandCall& call) { return SetText(call, KNSF::kCuraddress); }
int RunModInfo(CommandCall& call) { return SetText(call, KNSF::kInfo); }
int RunModNotes(CommandCall& call) { return SetText(call, KNSF::kNotes); }
int RunModUNick(CommandCall& call) { return SetText(call, KNSF::kUnick); }
int RunModEmail(CommandCall& call) { return SetText(call, KNSF::kEmail); }

int RunModSet(CommandCall& call) {
  return SetFlag(call, KNSF::kSet, SettingSlot(call.word[1]));
}

int RunModLockSet(CommandCall& call) {
  return SetFlag(call, KNSF::kLockset, LocksetSlot(call.word[1]));
}

// The value's low 8 bits: -1 stores 255 (denied), 256 stores 0.
int RunModPriv(CommandCall& call) {
  Db().SetRecordFlag(KNSF::kPriv, call.word[0], PrivSlot(call.word[1]),
                     static_cast<std::uint8_t>(ReadInt(call.word[2])));
  return RC_CONTINUE;
}

int RunGetUGroup(CommandCall& call) { return GetText(call, KNSF::kUgroup); }
int RunGetTitle(CommandCall& call) { return GetText(call, KNSF::kTitle); }
int RunGetTitleTv(CommandCall& call) { return GetText(call, KNSF::kTitletv); }
int RunGetPass(CommandCall& call) { return GetText(call, KNSF::kPass); }
int RunGetAddress(CommandCall& call) { return GetText(call, KNSF::kAddress); }
int RunGetInfo(CommandCall& call) { return GetText(call, KNSF::kInfo); }
int RunGetNotes(CommandCall& call) { return GetText(call, KNSF::kNotes); }
int RunGetCurNick(CommandCall& call) { return GetText(call, KNSF::kCurnick); }
int RunGetUNick(CommandCall& call) { return GetText(call, KNSF::kUnick); }
int RunGetEmail(CommandCall& call) { return GetText(call, KNSF::kEmail); }
int RunGetCurAddress(CommandCall& call) { return GetText(call, KNSF::kCuraddress); }

// Setting and lock bytes print unsigned.
int RunGetSet(CommandCall& call) {
  return call.Int(Db().GetRecordFlag(KNSF::kSet, call.word[0], SettingSlot(call.word[1])));
}

int RunGetLockSet(CommandCall& call) {
  return call.Int(
      Db().GetRecordFlag(KNSF::kLockset, call.word[0], LocksetSlot(call.word[1])));
}

// The effective privilege prints as a signed byte: a group's 255 is "-1".
int RunGetPriv(CommandCall& call) {
  const std::uint8_t b = Db().GetEffectivePriv(call.word[0], PrivSlot(call.word[1]));
  return call.Int(static_cast<std::int8_t>(b));
}
