// KNickSysFile: record lookup by name, adding, deleting, renaming and
// clearing records, the squeezing out of deleted records' slots, and the
// reverse lookups by curnick and unick.
#include "nicksys/knicksysfile.h"

#include <cstring>

#include "util/asciifold.h"

std::int32_t KNickSysFile::FindSlot(std::string_view name) const {
  if (failed() || record_count_ == 0) return kNoIndex;
  return record_index_.Find(name, names_);
}

std::int32_t KNickSysFile::FindRecord(std::string_view name) const {
  const std::int32_t s = FindSlot(name);
  if (s == kNoIndex) return kNoIndex;
  return static_cast<std::int32_t>(record_slots_.IndexOf(static_cast<std::uint32_t>(s)));
}

std::int32_t KNickSysFile::FindRankPosition(std::string_view name) const {
  if (sort_type_ == 0) return kNoIndex;
  const std::int32_t s = FindSlot(name);
  if (s == kNoIndex) return kNoIndex;
  return static_cast<std::int32_t>(rank_slots_.IndexOf(rank_pos_[static_cast<std::uint32_t>(s)]));
}

void KNickSysFile::AppendRecordDefaults(const char* name) {
  const std::uint32_t index = record_slots_.slots();
  ForEachRecordColumn(*this, [](auto& column, ImageSection) { ColumnAppend(column, 1); });
  names_.SetText(index, name);
  if (sort_type_ != 0) {
    rank_pos_.push_back(static_cast<std::uint32_t>(rank_record_.size()));
    rank_record_.push_back(index);
    rank_value_.push_back(0.0f);
    rank_slots_.PushLive();
  }
  record_index_.Insert(index, names_.Text(index));
  record_slots_.PushLive();
  ++record_count_;
}

void KNickSysFile::AddRecord(const char* name) {
  Guarded([&] {
    if (FindSlot(name) != kNoIndex) return;
    AppendRecordDefaults(name);
  });
}

std::int32_t KNickSysFile::FindOrAddSlot(const char* name) {
  std::int32_t i = FindSlot(name);
  if (i != kNoIndex || failed()) return i;
  Guarded([&] { AppendRecordDefaults(name); });
  return failed() ? kNoIndex : static_cast<std::int32_t>(record_slots_.slots() - 1);
}

void KNickSysFile::DeleteRecord(const char* name) {
  Guarded([&] {
    const std::int32_t found = FindSlot(name);
    if (found == kNoIndex) return;
    const auto s = static_cast<std::uint32_t>(found);
    // The slot is only marked dead: later records keep their slots, and
    // their indexes (and the ranking's later places) drop by one through
    // the translation. The marks come first, since the first one may
    // allocate; the erase allocates nothing. The record's values stay in
    // its slot, passed over by every scan, until the slot is squeezed out:
    // touching a dozen columns here would cost a cache miss each.
    if (sort_type_ != 0) rank_slots_.Kill(rank_pos_[s]);
    record_slots_.Kill(s);
    --record_count_;
    record_index_.Erase(s, names_.Text(s), /*shift=*/false);
    group_slots_.Remove(text_[kUgroup].Text(s), s);
    unick_slots_.Remove(text_[kUnick].Text(s), s);
    if (identify_[s] != 0) curnick_slots_.Remove(text_[kCurnick].Text(s), s);
    // Squeezing out costs the whole database, so it waits until the dead
    // slots are a quarter of all: a delete then pays O(log N) and a share
    // of a compaction of four records.
    if (record_slots_.dead() * 4 > record_slots_.slots()) Compact();
  });
}

void KNickSysFile::Compact() {
  if (record_slots_.dead() == 0) return;
  const std::uint32_t slots = record_slots_.slots();
  // The one allocation that can fail comes first, before anything moves:
  // the new slot of every live one. (A text column that then finds its
  // bytes worth compacting gives up quietly when it cannot.)
  std::vector<std::uint32_t> new_slot(slots);
  for (std::uint32_t s = 0, next = 0; s < slots; ++s) {
    if (record_slots_.IsLive(s)) new_slot[s] = next++;
  }
  auto live = [this](std::size_t s) { return record_slots_.IsLive(static_cast<std::uint32_t>(s)); };
  ForEachRecordColumn(*this, [&](auto& column, ImageSection) { ColumnRetain(column, live); });
  record_index_.Renumber(new_slot);
  unick_slots_.Renumber(new_slot);
  curnick_slots_.Renumber(new_slot);
  group_slots_.Renumber(new_slot);
  if (sort_type_ != 0) {
    auto ranked = [this](std::size_t p) { return rank_slots_.IsLive(static_cast<std::uint32_t>(p)); };
    ColumnRetain(rank_record_, ranked);
    ColumnRetain(rank_value_, ranked);
    rank_pos_.resize(record_count_);
    for (std::uint32_t p = 0; p < rank_record_.size(); ++p) {
      rank_record_[p] = new_slot[rank_record_[p]];
      rank_pos_[rank_record_[p]] = p;
    }
    rank_slots_.Reset(record_count_);
  }
  record_slots_.Reset(record_count_);
}

void KNickSysFile::RenameRecord(const char* new_name, const char* old_name) {
  Guarded([&] {
    if (FindSlot(new_name) != kNoIndex) return;
    const std::int32_t found = FindSlot(old_name);
    if (found == kNoIndex) return;
    const auto i = static_cast<std::uint32_t>(found);
    // The ranking refers to records by index, so it follows the new name.
    record_index_.Erase(i, names_.Text(i), /*shift=*/false);
    names_.SetText(i, new_name);
    record_index_.Insert(i, names_.Text(i));
  });
}

void KNickSysFile::ClearRecords() {
  Guarded([&] {
    ForEachRecordColumn(*this, [](auto& column, ImageSection) { ColumnClear(column); });
    record_index_.Clear();
    group_slots_.Clear();
    unick_slots_.Clear();
    curnick_slots_.Clear();
    record_slots_.Reset(0);
    ColumnClear(rank_record_);
    ColumnClear(rank_value_);
    ColumnClear(rank_pos_);
    rank_slots_.Reset(0);
    sort_type_ = 0;
    record_count_ = 0;
  });
}

std::string_view KNickSysFile::FindUserByCurnick(std::string_view nick) const {
  if (failed() || record_count_ == 0) return {};
  if (!nick.empty()) {
    const std::int64_t s = curnick_slots_.First(nick);
    return s == TextSlots::kNone ? std::string_view() : names_.Text(static_cast<std::size_t>(s));
  }
  // An empty curnick is not indexed (the command cannot ask for it): a
  // walk over the identified records.
  // Only identified records can answer, and few are at any time: jump from
  // one to the next with memchr over the identify column instead of
  // comparing every record's curnick.
  const TextColumn& curnick = text_[kCurnick];
  const std::uint8_t* const first = identify_.data();
  const std::uint8_t* const end = first + record_slots_.slots();
  for (const std::uint8_t* p = first;
       (p = static_cast<const std::uint8_t*>(std::memchr(p, 1, end - p))) != nullptr; ++p) {
    const auto i = static_cast<std::uint32_t>(p - first);
    if (record_slots_.IsLive(i) && EqualsNoCase(curnick.Text(i), nick)) return names_.Text(i);
  }
  return {};
}

std::string_view KNickSysFile::FindUserByUnick(std::string_view text) const {
  if (failed()) return {};
  if (!text.empty()) {
    const std::int64_t s = unick_slots_.First(text);
    return s == TextSlots::kNone ? std::string_view() : names_.Text(static_cast<std::size_t>(s));
  }
  // The empty unick, which most records have, is not indexed: a walk. (The
  // command cannot ask for it: its word is required.)
  const TextColumn& unick = text_[kUnick];
  for (std::uint32_t i = 0; i < record_slots_.slots(); ++i) {
    if (record_slots_.IsLive(i) && EqualsNoCase(unick.Text(i), text)) return names_.Text(i);
  }
  return {};
}
