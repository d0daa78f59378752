// KNickSysFile: identification state and the three times of a record
// (registration, last identification, last end of identification).
#include "nicksys/knicksysfile.h"

std::vector<std::int32_t>& KNickSysFile::TimeColumn(TimeField field) {
  switch (field) {
    case kRegtime: return regtime_;
    case kIdenttime: return identtime_;
    // Leaves the switch for the final return, so a value outside the three fields also gets
    // unidenttime_ and every path returns a column.
    case kUnidenttime: break;
  }
  return unidenttime_;
}

const std::vector<std::int32_t>& KNickSysFile::TimeColumn(TimeField field) const {
  return const_cast<KNickSysFile*>(this)->TimeColumn(field);
}

void KNickSysFile::SetRecordTime(TimeField field, const char* name, std::int32_t value) {
  Guarded([&] {
    const std::int32_t i = FindSlot(name);
    if (i == kNoIndex) return;
    TimeColumn(field)[static_cast<std::uint32_t>(i)] = value;
  });
}

std::int32_t KNickSysFile::GetRecordTime(TimeField field, std::string_view name) const {
  const std::int32_t i = FindSlot(name);
  // A stored time of -1 reads the same as an absent record.
  if (i == kNoIndex) return -1;
  return TimeColumn(field)[static_cast<std::uint32_t>(i)];
}

void KNickSysFile::SetIdentify(const char* name, bool identified) {
  Guarded([&] {
    const std::int32_t i = FindSlot(name);
    if (i == kNoIndex) return;
    const auto s = static_cast<std::uint32_t>(i);
    // curnick_slots_ holds the identified records' slots under their curnick. Only a real change
    // of state touches it, so setting the same state twice neither adds a slot twice nor removes
    // one that is not there.
    if (identified && identify_[s] == 0) curnick_slots_.Add(text_[kCurnick].Text(s), s);
    if (!identified && identify_[s] != 0) curnick_slots_.Remove(text_[kCurnick].Text(s), s);
    identify_[s] = identified ? 1 : 0;
  });
}

std::uint8_t KNickSysFile::GetIdentify(std::string_view name) const {
  const std::int32_t i = FindSlot(name);
  if (i == kNoIndex) return 0;
  return identify_[static_cast<std::uint32_t>(i)];
}

void KNickSysFile::UnidentifyAll(std::int32_t now) {
  Guarded([&] {
    // Cleared as a whole before the loop empties the curnick texts, which are the keys the slots
    // were added under.
    curnick_slots_.Clear();  // nobody stays identified
    for (std::uint32_t i = 0; i < record_slots_.slots(); ++i) {
      // Records that were not identified keep their unidenttime, curnick and curaddress.
      if (identify_[i] == 0 || !record_slots_.IsLive(i)) continue;
      unidenttime_[i] = now;
      text_[kCurnick].SetText(i, "");
      text_[kCuraddress].SetText(i, "");
      identify_[i] = 0;
    }
  });
}
