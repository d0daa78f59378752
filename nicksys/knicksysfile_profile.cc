// KNickSysFile: the profile of a record. Its texts (titles falling back to
// its group's), its setting, setting-lock and privilege flags, and the
// effective privilege with its group fallback. Every text, the password
// included, is kept and answered as it was given: the file stores it so, and
// getpass hands it back.
#include "nicksys/knicksysfile.h"

namespace {

constexpr std::size_t SlotsOf(KNickSysFile::FlagBank bank) {
  switch (bank) {
    case KNickSysFile::kSet: return kSetSlots;
    case KNickSysFile::kLockset: return kLocksetSlots;
    case KNickSysFile::kPriv: break;
  }
  return kPrivSlots;
}

}  // namespace

void KNickSysFile::SetProfileText(TextField field, const char* name, const char* text) {
  Guarded([&] {
    // A membership can only name an existing group; the text is kept as
    // typed, so it may differ in letter case from the group's name.
    if (field == kUgroup && text[0] != '\0' && FindGroup(text) == kNoIndex) return;
    const std::int32_t i = FindSlot(name);
    if (i == kNoIndex) return;
    const auto s = static_cast<std::uint32_t>(i);
    // The additions first: they may allocate, the removals do not.
    if (field == kUgroup) {
      group_slots_.Move(text_[kUgroup].Text(s), text, s);
    } else if (field == kUnick) {
      unick_slots_.Move(text_[kUnick].Text(s), text, s);
    } else if (field == kCurnick && identify_[s] != 0) {
      curnick_slots_.Move(text_[kCurnick].Text(s), text, s);
    }
    text_[field].SetText(static_cast<std::uint32_t>(i), text);
  });
}

std::string_view KNickSysFile::GetProfileText(TextField field,
                                              std::string_view name) const {
  const std::int32_t found = FindSlot(name);
  if (found == kNoIndex) return {};
  const auto i = static_cast<std::uint32_t>(found);
  const std::string_view own = text_[field].Text(i);
  if (!own.empty() || (field != kTitle && field != kTitletv)) return own;
  return GetGroupText(field == kTitle ? kGtitle : kGtitletv, text_[kUgroup].Text(i));
}

void KNickSysFile::SetRecordFlag(FlagBank bank, const char* name, std::size_t slot,
                                 std::uint8_t value) {
  Guarded([&] {
    if (slot >= SlotsOf(bank)) return;
    const std::int32_t found = FindOrAddSlot(name);
    if (found == kNoIndex) return;
    const auto i = static_cast<std::uint32_t>(found);
    switch (bank) {
      case kSet: set_.At(slot, i) = value; break;
      case kLockset: lockset_.At(slot, i) = value; break;
      case kPriv: priv_.At(slot, i) = value; break;
    }
  });
}

std::uint8_t KNickSysFile::GetRecordFlag(FlagBank bank, std::string_view name,
                                         std::size_t slot) const {
  if (slot >= SlotsOf(bank)) return 0;
  const std::int32_t found = FindSlot(name);
  if (found == kNoIndex) return 0;
  const auto i = static_cast<std::uint32_t>(found);
  switch (bank) {
    case kSet: return set_.At(slot, i);
    case kLockset: return lockset_.At(slot, i);
    case kPriv: break;
  }
  return priv_.At(slot, i);
}

std::uint8_t KNickSysFile::GetEffectivePriv(std::string_view name, std::size_t slot) const {
  if (slot >= kPrivSlots) return 0;
  const std::int32_t found = FindSlot(name);
  if (found == kNoIndex) return 0;
  const auto i = static_cast<std::uint32_t>(found);
  const std::uint8_t own = priv_.At(slot, i);
  if (own == 255) return 0;  // denied
  if (own == 1) return 1;    // granted
  // Any other byte says nothing: the group's privilege holds, whatever it
  // is, and a record without a group (or whose group is gone) has none.
  return GetGroupFlag(kGpriv, text_[kUgroup].Text(i), slot);
}
