// KNickSysFile: the ranking list. Sort builds it; the queries read it by
// position, by name (through rank_pos_, without a scan) and by qualified
// place.
#include "nicksys/knicksysfile.h"

#include <limits>

void KNickSysFile::Sort(std::uint32_t stat) {
  // The sort type is stat + 1 and 0 means "no ranking": an index for which
  // that is no positive int32 cannot be recorded.
  if (stat >= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return;
  Guarded([&] {
    const std::uint32_t n = record_count_;
    if (n == 0) return;
    std::vector<RankedRecord> entries(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      entries[i] = RankedRecord{SortValueOf(stat, StoredStats(i)), i};
    }
    RankByValue(entries);
    // Written over the last ranking, whose memory is in place already (it
    // has a position for every record, unless there was none), rather than
    // into fresh vectors that each cost a page fault every 4 KiB.
    rank_record_.resize(n);
    rank_value_.resize(n);
    rank_pos_.resize(n);
    for (std::uint32_t p = 0; p < n; ++p) {
      rank_record_[p] = entries[p].record;
      rank_value_[p] = entries[p].value;
      rank_pos_[entries[p].record] = p;
    }
    sort_type_ = static_cast<std::int32_t>(stat + 1);
  });
}

float KNickSysFile::RankValueByName(std::string_view name) const {
  const std::int32_t p = FindRankPosition(name);
  return p == kNoIndex ? -1.0f : rank_value_[static_cast<std::uint32_t>(p)];
}

float KNickSysFile::RankValueAt(std::uint32_t pos) const {
  if (failed() || sort_type_ == 0 || pos >= record_count_) return -1.0f;
  return rank_value_[pos];
}

std::string_view KNickSysFile::RankNameAt(std::uint32_t pos) const {
  if (failed() || sort_type_ == 0 || pos >= record_count_) return {};
  return names_.Text(rank_record_[pos]);
}

std::string_view KNickSysFile::RecordNameAt(std::uint32_t index) const {
  if (failed() || index >= record_count_) return {};
  return names_.Text(index);
}

// ----------------------------------------------------------- qualified scans

double KNickSysFile::QualifierAt(std::uint32_t pos, std::uint32_t games_stat) const {
  // The record ranked at `pos` is the one its name finds; without a
  // ranking the position's name is empty and finds no record.
  if (failed() || sort_type_ == 0) return -1.0;
  return StatValueOf(games_stat, StoredStats(rank_record_[pos]));
}

std::uint32_t KNickSysFile::QualifiedPlace(std::int32_t n, std::int32_t min_games,
                                           std::uint32_t games_stat, bool reverse) const {
  const std::uint32_t count = record_count_;
  std::int64_t qualified = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t pos = reverse ? count - 1 - k : k;
    if (QualifierAt(pos, games_stat) >= min_games) ++qualified;
    // Tested after every position, qualifying or not: with n == 0 a first
    // position that does not qualify answers 1.
    if (qualified == n) return pos + 1;
  }
  return 0;
}

std::uint32_t KNickSysFile::QualifiedCount(std::int32_t min_games,
                                           std::uint32_t games_stat) const {
  std::uint32_t qualified = 0;
  for (std::uint32_t pos = 0; pos < record_count_; ++pos) {
    if (QualifierAt(pos, games_stat) >= min_games) ++qualified;
  }
  return qualified;
}
