// KNickSysFile: record lookup by name, adding, deleting, renaming and
// clearing records, and the reverse lookups by curnick and unick.
#include "nicksys/knicksysfile.h"

#include <cstring>

#include "util/asciifold.h"

std::int32_t KNickSysFile::FindRecord(std::string_view name) const {
  if (failed() || record_count_ == 0) return kNoIndex;
  return record_index_.Find(name, names_);
}

std::int32_t KNickSysFile::FindRankPosition(std::string_view name) const {
  if (sort_type_ == 0) return kNoIndex;
  const std::int32_t i = FindRecord(name);
  return i == kNoIndex ? kNoIndex : static_cast<std::int32_t>(rank_pos_[i]);
}

void KNickSysFile::AppendRecordDefaults(const char* name) {
  const std::uint32_t index = record_count_;
  names_.PushText(name);
  for (TextColumn& column : text_) column.PushText("");
  eaddr_.PushBack(std::string_view("", 1));  // count 0
  regtime_.push_back(0);
  identtime_.push_back(0);
  unidenttime_.push_back(0);
  set_.PushBack();
  lockset_.PushBack();
  identify_.push_back(0);
  priv_.PushBack();
  stats_.PushBack();
  if (sort_type_ != 0) {
    rank_pos_.push_back(static_cast<std::uint32_t>(rank_record_.size()));
    rank_record_.push_back(index);
    rank_value_.push_back(0.0f);
  }
  record_index_.Insert(index, names_.Text(index));
  record_count_ = index + 1;
}

void KNickSysFile::AddRecord(const char* name) {
  Guarded([&] {
    if (FindRecord(name) != kNoIndex) return;
    AppendRecordDefaults(name);
  });
}

std::int32_t KNickSysFile::FindOrAddRecord(const char* name) {
  std::int32_t i = FindRecord(name);
  if (i != kNoIndex || failed()) return i;
  Guarded([&] { AppendRecordDefaults(name); });
  return failed() ? kNoIndex : static_cast<std::int32_t>(record_count_ - 1);
}

void KNickSysFile::DeleteRecord(const char* name) {
  Guarded([&] {
    const std::int32_t found = FindRecord(name);
    if (found == kNoIndex) return;
    const auto i = static_cast<std::uint32_t>(found);
    record_index_.Erase(i, names_.Text(i), /*shift=*/true);
    names_.Erase(i);
    for (TextColumn& column : text_) column.Erase(i);
    eaddr_.Erase(i);
    regtime_.erase(regtime_.begin() + i);
    identtime_.erase(identtime_.begin() + i);
    unidenttime_.erase(unidenttime_.begin() + i);
    set_.Erase(i);
    lockset_.Erase(i);
    identify_.erase(identify_.begin() + i);
    priv_.Erase(i);
    stats_.Erase(i);
    if (sort_type_ != 0) {
      // Close the gap in the ranking and renumber the records above i; the
      // sort type stays, also when the ranking is now empty.
      const std::uint32_t p = rank_pos_[i];
      rank_record_.erase(rank_record_.begin() + p);
      rank_value_.erase(rank_value_.begin() + p);
      rank_pos_.erase(rank_pos_.begin() + i);
      for (std::uint32_t& record : rank_record_) {
        if (record > i) --record;
      }
      for (std::uint32_t& pos : rank_pos_) {
        if (pos > p) --pos;
      }
    }
    --record_count_;
  });
}

void KNickSysFile::RenameRecord(const char* new_name, const char* old_name) {
  Guarded([&] {
    if (FindRecord(new_name) != kNoIndex) return;
    const std::int32_t found = FindRecord(old_name);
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
    names_.Clear();
    for (TextColumn& column : text_) column.Clear();
    eaddr_.Clear();
    for (auto* column : {&regtime_, &identtime_, &unidenttime_}) {
      column->clear();
      column->shrink_to_fit();
    }
    identify_.clear();
    identify_.shrink_to_fit();
    set_.Clear();
    lockset_.Clear();
    priv_.Clear();
    stats_.Clear();
    record_index_.Clear();
    rank_record_.clear();
    rank_value_.clear();
    rank_pos_.clear();
    sort_type_ = 0;
    record_count_ = 0;
  });
}

std::string_view KNickSysFile::FindUserByCurnick(std::string_view nick) const {
  if (failed() || record_count_ == 0) return {};
  // Only identified records can answer, and few are at any time: jump from
  // one to the next with memchr over the identify column instead of
  // comparing every record's curnick.
  const TextColumn& curnick = text_[kCurnick];
  const std::uint8_t* const first = identify_.data();
  const std::uint8_t* const end = first + record_count_;
  for (const std::uint8_t* p = first;
       (p = static_cast<const std::uint8_t*>(std::memchr(p, 1, end - p))) != nullptr; ++p) {
    const auto i = static_cast<std::uint32_t>(p - first);
    if (EqualsNoCase(curnick.Text(i), nick)) return names_.Text(i);
  }
  return {};
}

std::string_view KNickSysFile::FindUserByUnick(std::string_view text) const {
  if (failed()) return {};
  const TextColumn& unick = text_[kUnick];
  for (std::uint32_t i = 0; i < record_count_; ++i) {
    if (EqualsNoCase(unick.Text(i), text)) return names_.Text(i);
  }
  return {};
}
