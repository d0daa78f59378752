// Commands of the groups: add, delete, rename, clear, their texts and flags,
// lookups by name and index, and member counts.
#include <cstdint>

#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "nicksys/knicksysfile.h"
#include "vocab/privnames.h"

namespace {

using KNSF = KNickSysFile;

// Word 1 is the group, word 2 the text. An absent optional word arrives as "" and not as null, so
// it goes on as an empty text. Nothing is written to the data buffer, which RC_CONTINUE leaves as
// it came.
int SetGroupText(CommandCall& call, KNSF::GroupTextField field) {
  Db().SetGroupText(field, call.word[0], call.word[1]);
  return RC_CONTINUE;
}

int GetGroupText(CommandCall& call, KNSF::GroupTextField field) {
  // Text cuts a long result to 899 bytes plus the closing NUL, so it fits the 900-byte data
  // buffer.
  return call.Text(Db().GetGroupText(field, call.word[0]));
}

}  // namespace

int RunAddGroup(CommandCall& call) {
  Db().AddGroup(call.word[0]);
  return RC_CONTINUE;
}

int RunDelGroup(CommandCall& call) {
  Db().DeleteGroup(call.word[0]);
  return RC_CONTINUE;
}

int RunChangeGroupName(CommandCall& call) {
  Db().RenameGroup(call.word[0], call.word[1]);
  return RC_CONTINUE;
}

int RunClearGroups(CommandCall&) {
  Db().ClearGroups();
  return RC_CONTINUE;
}

int RunModGTitle(CommandCall& call) { return SetGroupText(call, KNSF::kGtitle); }
int RunModGTitleTv(CommandCall& call) { return SetGroupText(call, KNSF::kGtitletv); }
int RunModGInfo(CommandCall& call) { return SetGroupText(call, KNSF::kGinfo); }

// The value's low 8 bits: -1 stores 255, 256 stores 0.
int RunModGPriv(CommandCall& call) {
  Db().SetGroupFlag(KNSF::kGpriv, call.word[0], PrivSlot(call.word[1]),
                    static_cast<std::uint8_t>(ReadInt(call.word[2])));
  return RC_CONTINUE;
}

// Any word reaches slot 0; any value but 0 stores 1.
int RunModGSet(CommandCall& call) {
  // The whole number is tested before it is narrowed, so 256 stores 1 here, where the cast in
  // RunModGPriv makes it 0.
  Db().SetGroupFlag(KNSF::kGset, call.word[0], GroupSettingSlot(call.word[1]),
                    ReadInt(call.word[2]) != 0 ? 1 : 0);
  return RC_CONTINUE;
}

// The number is passed on as read: no 1 is subtracted, and a negative one is not filtered out
// here.
int RunGetGroup(CommandCall& call) {
  return call.Text(Db().GetGroupName(ReadInt(call.word[0])));
}

int RunGetGTitle(CommandCall& call) { return GetGroupText(call, KNSF::kGtitle); }
int RunGetGTitleTv(CommandCall& call) { return GetGroupText(call, KNSF::kGtitletv); }
int RunGetGInfo(CommandCall& call) { return GetGroupText(call, KNSF::kGinfo); }

// A privilege byte prints signed: 255 is "-1".
int RunGetGPriv(CommandCall& call) {
  const std::uint8_t b = Db().GetGroupFlag(KNSF::kGpriv, call.word[0], PrivSlot(call.word[1]));
  // Int takes 64 bits, so the byte has to become signed first: 127 prints as "127", 128 as "-128",
  // and a -1 stored by RunModGPriv reads back as "-1".
  return call.Int(static_cast<std::int8_t>(b));
}

// A setting byte prints unsigned.
int RunGetGSet(CommandCall& call) {
  return call.Int(Db().GetGroupFlag(KNSF::kGset, call.word[0],
                                    GroupSettingSlot(call.word[1])));
}

int RunGetGMemNum(CommandCall& call) {
  return call.Int(Db().CountGroupMembers(call.word[0]));
}

int RunGetGIndex(CommandCall& call) { return call.Int(Db().FindGroup(call.word[0])); }
