// KNickSysFile: the ranking list. Sort builds it; the queries read it by
// position (through rank_slots_), by name (through rank_pos_, without a
// scan) and by qualified place.
#include "nicksys/knicksysfile.h"

#include <limits>

void KNickSysFile::Sort(std::uint32_t stat) {
  // The sort type is stat + 1 and 0 means "no ranking": an index for which
  // that is no positive int32 cannot be recorded.
  if (stat >= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return;
  Guarded([&] {
    const std::uint32_t n = record_count_;
    if (n == 0) return;
    // The live records in slot order, which is record order: equal values
    // keep it.
    std::vector<RankedRecord> entries(n);
    const std::uint32_t slots = record_slots_.slots();
    for (std::uint32_t s = 0, k = 0; s < slots; ++s) {
      if (record_slots_.IsLive(s)) entries[k++] = RankedRecord{SortValueOf(stat, StoredStats(s)), s};
    }
    RankByValue(entries);
    // Written over the last ranking, whose memory is in place already (it
    // has a position for every record, unless there was none), rather than
    // into fresh vectors that each cost a page fault every 4 KiB.
    rank_record_.resize(n);
    rank_value_.resize(n);
    rank_pos_.resize(slots);
    for (std::uint32_t p = 0; p < n; ++p) {
      rank_record_[p] = entries[p].record;
      rank_value_[p] = entries[p].value;
      rank_pos_[entries[p].record] = p;
    }
    rank_slots_.Reset(n);  // a new ranking has no dead positions
    sort_type_ = static_cast<std::int32_t>(stat + 1);
  });
}

float KNickSysFile::RankValueByName(std::string_view name) const {
  if (sort_type_ == 0) return -1.0f;
  const std::int32_t s = FindSlot(name);
  return s == kNoIndex ? -1.0f : rank_value_[rank_pos_[static_cast<std::uint32_t>(s)]];
}

float KNickSysFile::RankValueAt(std::uint32_t pos) const {
  if (failed() || sort_type_ == 0 || pos >= record_count_) return -1.0f;
  return rank_value_[rank_slots_.SlotAt(pos)];
}

std::string_view KNickSysFile::RankNameAt(std::uint32_t pos) const {
  if (failed() || sort_type_ == 0 || pos >= record_count_) return {};
  return names_.Text(rank_record_[rank_slots_.SlotAt(pos)]);
}

std::string_view KNickSysFile::RecordNameAt(std::uint32_t index) const {
  if (failed() || index >= record_count_) return {};
  return names_.Text(record_slots_.SlotAt(index));
}

// ----------------------------------------------------------- qualified scans

template <typename Visit>
bool KNickSysFile::WalkQualifiers(std::uint32_t games_stat, bool reverse, Visit&& visit) const {
  const std::uint32_t count = record_count_;
  if (failed() || sort_type_ == 0) {
    // Without a ranking every position has the empty name, which finds no
    // record.
    for (std::uint32_t k = 0; k < count; ++k) {
      if (visit(reverse ? count - 1 - k : k, -1.0)) return true;
    }
    return false;
  }
  // The raw positions in order, the dead ones passed over, counting places.
  const std::uint32_t raw_count = rank_slots_.slots();
  std::uint32_t k = 0;
  for (std::uint32_t r = 0; r < raw_count; ++r) {
    const std::uint32_t raw = reverse ? raw_count - 1 - r : r;
    if (!rank_slots_.IsLive(raw)) continue;
    const std::uint32_t pos = reverse ? count - 1 - k : k;
    ++k;
    if (visit(pos, StatValueOf(games_stat, StoredStats(rank_record_[raw])))) return true;
  }
  return false;
}

std::uint32_t KNickSysFile::QualifiedPlace(std::int32_t n, std::int32_t min_games,
                                           std::uint32_t games_stat, bool reverse) const {
  std::int64_t qualified = 0;
  std::uint32_t place = 0;
  WalkQualifiers(games_stat, reverse, [&](std::uint32_t pos, double qualifier) {
    if (qualifier >= min_games) ++qualified;
    // Tested after every position, qualifying or not: with n == 0 a first
    // position that does not qualify answers 1.
    if (qualified != n) return false;
    place = pos + 1;
    return true;
  });
  return place;
}

std::uint32_t KNickSysFile::QualifiedCount(std::int32_t min_games,
                                           std::uint32_t games_stat) const {
  std::uint32_t qualified = 0;
  WalkQualifiers(games_stat, false, [&](std::uint32_t, double qualifier) {
    if (qualifier >= min_games) ++qualified;
    return false;
  });
  return qualified;
}
