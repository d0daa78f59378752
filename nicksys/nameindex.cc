// NameIndex: linear probing with backward-shift deletion, so no tombstones
// pile up however many names come and go.
#include "nicksys/nameindex.h"

#include "util/asciifold.h"

std::int32_t NameIndex::Find(std::string_view name, const TextColumn& names) const {
  if (count_ == 0) return kNoIndex;
  const std::uint32_t hash = HashNoCase(name);
  for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
    const Slot& slot = slots_[i];
    if (slot.index_plus_one == 0) return kNoIndex;
    const std::uint32_t index = slot.index_plus_one - 1;
    if (slot.hash == hash && EqualsNoCase(names.Text(index), name)) {
      return static_cast<std::int32_t>(index);
    }
  }
}

void NameIndex::Place(std::uint32_t index, std::uint32_t hash) {
  std::size_t i = hash & Mask();
  while (slots_[i].index_plus_one != 0) i = (i + 1) & Mask();
  slots_[i] = Slot{index + 1, hash};
}

void NameIndex::GrowFor(std::size_t count) {
  if (count * 2 <= slots_.size()) return;
  std::size_t size = slots_.empty() ? 16 : slots_.size();
  while (count * 2 > size) size *= 2;
  std::vector<Slot> old(size, Slot{0, 0});
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.index_plus_one != 0) Place(slot.index_plus_one - 1, slot.hash);
  }
}

void NameIndex::Insert(std::uint32_t index, std::string_view name) {
  GrowFor(count_ + 1);
  Place(index, HashNoCase(name));
  ++count_;
}

void NameIndex::Erase(std::uint32_t index, std::string_view name, bool shift) {
  if (count_ == 0) return;
  const std::uint32_t hash = HashNoCase(name);
  std::size_t i = hash & Mask();
  for (;; i = (i + 1) & Mask()) {
    if (slots_[i].index_plus_one == 0) return;  // not present
    if (slots_[i].index_plus_one == index + 1) break;
  }
  // Backward shift: pull later members of the probe run into the hole.
  std::size_t hole = i;
  for (std::size_t j = (hole + 1) & Mask(); slots_[j].index_plus_one != 0;
       j = (j + 1) & Mask()) {
    const std::size_t home = slots_[j].hash & Mask();
    // Move j into the hole unless its home lies cyclically in (hole, j].
    const bool stays = (hole <= j) ? (hole < home && home <= j)
                                   : (hole < home || home <= j);
    if (!stays) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{0, 0};
  --count_;
  if (shift) {
    for (Slot& slot : slots_) {
      if (slot.index_plus_one > index + 1) --slot.index_plus_one;
    }
  }
}

bool NameIndex::Rebuild(const TextColumn& names) {
  Clear();
  GrowFor(names.size());
  bool unique = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names.Text(i);
    if (Find(name, names) != kNoIndex) {
      unique = false;
      continue;
    }
    Place(static_cast<std::uint32_t>(i), HashNoCase(name));
    ++count_;
  }
  return unique;
}

void NameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}
