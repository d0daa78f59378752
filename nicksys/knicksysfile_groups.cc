// KNickSysFile: the groups. Lookup by name, adding, deleting, renaming and
// clearing groups, their texts and flag banks, and member counts. Members
// are not stored with a group: a record names its group in its ugroup text,
// so renaming or deleting a group rewrites its members' ugroup.
#include "nicksys/knicksysfile.h"

#include "util/asciifold.h"

TextColumn& KNickSysFile::GroupText(GroupTextField field) {
  switch (field) {
    case kGtitle: return gtitle_;
    case kGtitletv: return gtitletv_;
    case kGinfo: break;
  }
  return ginfo_;
}

const TextColumn& KNickSysFile::GroupText(GroupTextField field) const {
  return const_cast<KNickSysFile*>(this)->GroupText(field);
}

std::int32_t KNickSysFile::FindGroup(std::string_view name) const {
  if (failed() || group_count_ == 0) return kNoIndex;
  return group_index_.Find(name, group_names_);
}

void KNickSysFile::AddGroup(const char* name) {
  Guarded([&] {
    if (FindGroup(name) != kNoIndex) return;
    AppendGroupDefaults(name);
  });
}

void KNickSysFile::AppendGroupDefaults(const char* name) {
  const std::uint32_t index = group_count_;
  group_names_.PushText(name);
  gtitle_.PushText("");
  gtitletv_.PushText("");
  ginfo_.PushText("");
  gset_.PushBack();
  gpriv_.PushBack();
  group_index_.Insert(index, group_names_.Text(index));
  group_count_ = index + 1;
}

std::int32_t KNickSysFile::FindOrAddGroup(const char* name) {
  const std::int32_t g = FindGroup(name);
  if (g != kNoIndex || failed()) return g;
  Guarded([&] { AppendGroupDefaults(name); });
  return failed() ? kNoIndex : static_cast<std::int32_t>(group_count_ - 1);
}

void KNickSysFile::DeleteGroup(const char* name) {
  Guarded([&] {
    const std::int32_t found = FindGroup(name);
    if (found == kNoIndex) return;
    // The one allocation comes first, before anything changes.
    const std::vector<std::uint32_t> members = group_slots_.SlotsOf(name);
    const auto g = static_cast<std::uint32_t>(found);
    group_index_.Erase(g, group_names_.Text(g), /*shift=*/true);
    group_names_.Erase(g);
    gtitle_.Erase(g);
    gtitletv_.Erase(g);
    ginfo_.Erase(g);
    gset_.Erase(g);
    gpriv_.Erase(g);
    --group_count_;
    group_slots_.Erase(name);
    for (const std::uint32_t s : members) text_[kUgroup].SetText(s, "");
  });
}

void KNickSysFile::RenameGroup(const char* new_name, const char* old_name) {
  Guarded([&] {
    if (FindGroup(new_name) != kNoIndex) return;
    const std::int32_t found = FindGroup(old_name);
    if (found == kNoIndex) return;
    const auto g = static_cast<std::uint32_t>(found);
    group_index_.Erase(g, group_names_.Text(g), /*shift=*/false);
    group_names_.SetText(g, new_name);
    group_index_.Insert(g, group_names_.Text(g));
    // The members join the new name's slots, which a ugroup text naming no
    // group (kept from a file) may hold already; only they are rewritten.
    const std::vector<std::uint32_t> members = group_slots_.SlotsOf(old_name);
    group_slots_.Rekey(old_name, new_name);
    for (const std::uint32_t s : members) text_[kUgroup].SetText(s, new_name);
  });
}

void KNickSysFile::ClearGroups() {
  Guarded([&] {
    group_names_.Clear();
    gtitle_.Clear();
    gtitletv_.Clear();
    ginfo_.Clear();
    gset_.Clear();
    gpriv_.Clear();
    group_index_.Clear();
    group_count_ = 0;
  });
}

void KNickSysFile::SetGroupText(GroupTextField field, const char* group,
                                const char* text) {
  Guarded([&] {
    const std::int32_t g = FindGroup(group);
    if (g == kNoIndex) return;
    GroupText(field).SetText(static_cast<std::uint32_t>(g), text);
  });
}

std::string_view KNickSysFile::GetGroupText(GroupTextField field,
                                            std::string_view group) const {
  const std::int32_t g = FindGroup(group);
  if (g == kNoIndex) return {};
  return GroupText(field).Text(static_cast<std::uint32_t>(g));
}

void KNickSysFile::SetGroupFlag(GroupFlagBank bank, const char* group,
                                std::size_t slot, std::uint8_t value) {
  Guarded([&] {
    if (slot >= (bank == kGset ? kGsetSlots : kGprivSlots)) return;
    const std::int32_t g = FindOrAddGroup(group);
    if (g == kNoIndex) return;
    const auto at = static_cast<std::uint32_t>(g);
    if (bank == kGset) {
      gset_.At(slot, at) = value;
    } else {
      gpriv_.At(slot, at) = value;
    }
  });
}

std::uint8_t KNickSysFile::GetGroupFlag(GroupFlagBank bank, std::string_view group,
                                        std::size_t slot) const {
  if (slot >= (bank == kGset ? kGsetSlots : kGprivSlots)) return 0;
  const std::int32_t g = FindGroup(group);
  if (g == kNoIndex) return 0;
  const auto at = static_cast<std::uint32_t>(g);
  return bank == kGset ? gset_.At(slot, at) : gpriv_.At(slot, at);
}

std::string_view KNickSysFile::GetGroupName(std::int64_t index) const {
  if (failed() || index < 0 || index >= group_count_) return {};
  return group_names_.Text(static_cast<std::size_t>(index));
}

std::uint32_t KNickSysFile::CountGroupMembers(std::string_view name) const {
  if (failed()) return 0;
  if (!name.empty()) {
    return static_cast<std::uint32_t>(group_slots_.Count(name));
  }
  // Those with an empty ugroup are the rest: a walk over the distinct
  // texts, which are about the groups.
  return record_count_ - static_cast<std::uint32_t>(group_slots_.Total());
}
