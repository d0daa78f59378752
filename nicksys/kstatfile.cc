// KStatFile: the game stat buffer and its merge into the player database.
#include "nicksys/kstatfile.h"

#include <algorithm>

#include "nicksys/knicksysfile.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"

namespace {

// The players' names are anyone's: hashed with the process's secret key, so
// that none can be picked to share a probe run (hash flooding).
std::uint32_t PlayerHash(std::string_view name) {
  return static_cast<std::uint32_t>(KeyedHashNoCase(name));
}

}  // namespace

std::int32_t KStatFile::FindGamePlayer(std::string_view name) const {
  if (names_.empty()) return kNoIndex;
  const std::uint32_t hash = PlayerHash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index_plus_one == 0) return kNoIndex;
    const std::uint32_t r = slot.index_plus_one - 1;
    if (slot.hash == hash && EqualsNoCase(names_[r], name)) {
      return static_cast<std::int32_t>(r);
    }
  }
}

void KStatFile::PlaceSlot(std::uint32_t r, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].index_plus_one != 0) i = (i + 1) & mask;
  slots_[i] = Slot{r + 1, hash};
}

void KStatFile::RebuildSlots(std::size_t count) {
  if (count * 2 > slots_.size()) {
    std::size_t size = 16;
    while (count * 2 > size) size *= 2;
    std::vector<Slot> fresh(size);  // may throw; slots_ is untouched until then
    slots_.swap(fresh);
  }
  std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
  for (std::size_t r = 0; r < count; ++r) {
    PlaceSlot(static_cast<std::uint32_t>(r), PlayerHash(names_[r]));
  }
}

std::uint32_t KStatFile::FindOrAddGamePlayer(std::string_view name) {
  const std::int32_t found = FindGamePlayer(name);
  if (found != kNoIndex) return static_cast<std::uint32_t>(found);
  const std::size_t r = names_.size();
  names_.emplace_back(name);
  try {
    stats_.PushBack();
    if ((r + 1) * 2 > slots_.size()) RebuildSlots(r + 1);
    else PlaceSlot(static_cast<std::uint32_t>(r), PlayerHash(name));
  } catch (...) {
    // Some slots may have grown: shrinking allocates nothing. A failed
    // rebuild left slots_ as it was, without the new player.
    stats_.Resize(r);
    names_.pop_back();
    throw;
  }
  return static_cast<std::uint32_t>(r);
}

void KStatFile::AddGamePlayer(std::string_view name) { FindOrAddGamePlayer(name); }

void KStatFile::DeleteGamePlayer(std::string_view name) {
  const std::int32_t r = FindGamePlayer(name);
  if (r == kNoIndex) return;
  names_.erase(names_.begin() + r);
  stats_.Erase(static_cast<std::size_t>(r));
  // Later players moved up by one. A game has few players and a delete is
  // rare, so the table is built anew in its room (which allocates nothing).
  RebuildSlots(names_.size());
}

void KStatFile::ChangeGameStat(std::string_view name, std::uint32_t stat,
                               std::int32_t amount, StatChange how) {
  if (stat >= kNumStats) return;
  std::int32_t& v = stats_.At(stat, FindOrAddGamePlayer(name));
  v = ChangedStat(v, amount, how);
}

void KStatFile::IncGameStat(std::string_view name, std::uint32_t stat, std::int32_t amount) {
  ChangeGameStat(name, stat, amount, StatChange::kAdd);
}

void KStatFile::DecGameStat(std::string_view name, std::uint32_t stat, std::int32_t amount) {
  ChangeGameStat(name, stat, amount, StatChange::kSubtract);
}

void KStatFile::SetGameStat(std::string_view name, std::uint32_t stat, std::int32_t value) {
  ChangeGameStat(name, stat, value, StatChange::kSet);
}

void KStatFile::RenameGamePlayer(std::string_view new_name, std::string_view old_name) {
  if (FindGamePlayer(new_name) != kNoIndex) return;
  const std::int32_t r = FindGamePlayer(old_name);
  if (r == kNoIndex) return;
  std::string copy(new_name);  // may throw; the entry is untouched until then
  names_[static_cast<std::size_t>(r)].swap(copy);
  // The table is at the right size already, so this allocates nothing.
  RebuildSlots(names_.size());
}

void KStatFile::ClearGame() {
  // The room stays for the next game, which has about as many players:
  // otherwise each game would allocate every stat column anew.
  names_.clear();
  std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
  stats_.Resize(0);
}

double KStatFile::GameStatAt(std::uint32_t index, std::uint32_t stat) const {
  if (index >= count() || stat >= kNumStats) return -1.0;
  return stats_.At(stat, index);
}

std::string_view KStatFile::GamePlayerNameAt(std::uint32_t index) const {
  if (index >= count()) return {};
  return names_[index];
}

void KStatFile::MergeInto(KNickSysFile& db) const {
  std::int32_t amounts[kNumStats];
  for (std::uint32_t r = 0; r < count(); ++r) {
    for (std::uint32_t s = 0; s < kNumStats; ++s) amounts[s] = stats_.At(s, r);
    db.IncStats(names_[r].c_str(), amounts);
  }
}
