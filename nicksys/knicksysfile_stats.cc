// KNickSysFile: the stored statistics (change one, scale one for every
// record, merge two records, clear them all) and a record's value derived
// from them, the per-game ratio or the rating (computed in statvalue.h).
#include "nicksys/knicksysfile.h"

#include <algorithm>
#include <cmath>

namespace {

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return ChangedStat(a, b, StatChange::kAdd);
}

}  // namespace

// ----------------------------------------------------------- derived values

double KNickSysFile::StatValue(std::string_view name, std::uint32_t stat) const {
  const std::int32_t i = FindSlot(name);
  if (i == kNoIndex) return -1.0;
  return StatValueOf(stat, StoredStats(static_cast<std::uint32_t>(i)));
}

// ----------------------------------------------------- changing statistics

void KNickSysFile::ChangeStat(const char* name, std::uint32_t stat,
                              std::int32_t amount, StatChange how) {
  // A derived index is refused before the lookup, so that it adds no record.
  if (stat >= kNumStats) return;
  Guarded([&] {
    const std::int32_t i = FindOrAddSlot(name);
    if (i == kNoIndex) return;
    std::int32_t& v = stats_.At(stat, static_cast<std::uint32_t>(i));
    v = ChangedStat(v, amount, how);
  });
}

void KNickSysFile::IncStat(const char* name, std::uint32_t stat, std::int32_t amount) {
  ChangeStat(name, stat, amount, StatChange::kAdd);
}

void KNickSysFile::DecStat(const char* name, std::uint32_t stat, std::int32_t amount) {
  ChangeStat(name, stat, amount, StatChange::kSubtract);
}

void KNickSysFile::SetStat(const char* name, std::uint32_t stat, std::int32_t value) {
  ChangeStat(name, stat, value, StatChange::kSet);
}

void KNickSysFile::IncStats(const char* name, const std::int32_t (&amounts)[kNumStats]) {
  Guarded([&] {
    const std::int32_t i = FindOrAddSlot(name);
    if (i == kNoIndex) return;
    // A zero leaves its value as it is: skipping it spares a cache miss in
    // each of the stat columns a game did not touch. The others are each in
    // a column of their own, so their misses are started together first.
    const auto r = static_cast<std::uint32_t>(i);
    for (std::size_t s = 0; s < kNumStats; ++s) {
      if (amounts[s] != 0) PrefetchForRead(&stats_.At(s, r));
    }
    for (std::size_t s = 0; s < kNumStats; ++s) {
      if (amounts[s] != 0) {
        std::int32_t& v = stats_.At(s, r);
        v = WrapAdd(v, amounts[s]);
      }
    }
  });
}

void KNickSysFile::ScaleAllStats(std::uint32_t stat, double factor) {
  if (stat >= kNumStats) return;
  Guarded([&] {
    constexpr double kTwo32 = 4294967296.0;
    for (std::int32_t& v : stats_.Slot(stat)) {
      const double scaled = std::trunc(v + v * factor);
      if (!std::isfinite(scaled)) continue;
      // The low 32 bits of the integer, without converting an out-of-range
      // double (undefined): fmod is exact, and its result lies in
      // (-2^32, 2^32).
      double low = std::fmod(scaled, kTwo32);
      if (low < 0) low += kTwo32;
      v = static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
    }
  });
}

void KNickSysFile::IncAllStats(std::uint32_t stat, double factor) {
  ScaleAllStats(stat, factor);
}

// v - v*f and v + v*(-f) are the same double: negation is exact.
void KNickSysFile::DecAllStats(std::uint32_t stat, double factor) {
  ScaleAllStats(stat, -factor);
}

void KNickSysFile::MergeStats(const char* into, const char* from) {
  Guarded([&] {
    const std::int32_t to = FindSlot(into);
    const std::int32_t gone = FindSlot(from);
    // Two names of one record would double its statistics and then delete
    // it: that is refused.
    if (to == kNoIndex || gone == kNoIndex || to == gone) return;
    for (std::size_t s = 0; s < kNumStats; ++s) {
      std::vector<std::int32_t>& slot = stats_.Slot(s);
      slot[to] = WrapAdd(slot[to], slot[gone]);
    }
    DeleteRecord(from);
    Sort(kStatScores);
  });
}

void KNickSysFile::ClearStats() {
  Guarded([&] {
    for (std::size_t s = 0; s < kNumStats; ++s) {
      std::vector<std::int32_t>& slot = stats_.Slot(s);
      std::fill(slot.begin(), slot.end(), 0);
    }
    std::fill(rank_value_.begin(), rank_value_.end(), 0.0f);
  });
}
