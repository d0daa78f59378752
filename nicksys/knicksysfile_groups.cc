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

void KNickSysFile::CountMember(std::string_view ugroup, int delta) {
  if (ugroup.empty()) return;
  const auto it = member_counts_.find(ugroup);
  if (it == member_counts_.end()) {
    if (delta > 0) member_counts_.emplace(std::string(ugroup), 1);
    return;
  }
  it->second += static_cast<std::uint32_t>(delta);  // wraps for -1
  if (it->second == 0) member_counts_.erase(it);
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
    const auto g = static_cast<std::uint32_t>(found);
    group_index_.Erase(g, group_names_.Text(g), /*shift=*/true);
    group_names_.Erase(g);
    gtitle_.Erase(g);
    gtitletv_.Erase(g);
    ginfo_.Erase(g);
    gset_.Erase(g);
    gpriv_.Erase(g);
    --group_count_;
    const std::string_view gone = name;
    if (const auto it = member_counts_.find(gone); it != member_counts_.end()) {
      member_counts_.erase(it);  // every member's ugroup becomes empty below
    }
    TextColumn& ugroup = text_[kUgroup];
    for (std::uint32_t i = 0; i < record_slots_.slots(); ++i) {
      if (record_slots_.IsLive(i) && EqualsNoCase(ugroup.Text(i), gone)) ugroup.SetText(i, "");
    }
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
    const std::string_view old = old_name;
    // The members move to the new name's count, which a ugroup text naming
    // no group (kept from a file) may have already.
    if (const auto it = member_counts_.find(old); it != member_counts_.end()) {
      const std::uint32_t members = it->second;
      auto to = member_counts_.find(std::string_view(new_name));
      if (to == member_counts_.end()) to = member_counts_.emplace(new_name, 0).first;
      to->second += members;
      // The two differ under folding (no group has the new name), and the
      // emplace may have moved the old entry: it is found again.
      member_counts_.erase(member_counts_.find(old));
    }
    TextColumn& ugroup = text_[kUgroup];
    for (std::uint32_t i = 0; i < record_slots_.slots(); ++i) {
      if (record_slots_.IsLive(i) && EqualsNoCase(ugroup.Text(i), old)) {
        ugroup.SetText(i, new_name);
      }
    }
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
    const auto it = member_counts_.find(name);
    return it == member_counts_.end() ? 0 : it->second;
  }
  // Those with an empty ugroup are the rest: a walk over the distinct
  // texts, which are about the groups.
  std::uint32_t members = 0;
  for (const auto& entry : member_counts_) members += entry.second;
  return record_count_ - members;
}
