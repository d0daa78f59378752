// NameIndex: linear probing with backward-shift deletion, so no tombstones
// pile up however many names come and go.
#include "nicksys/nameindex.h"

#include "nicksys/linearprobe.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"

namespace {

// The names come from IRC users: hashed with the process's secret key, no
// one can pick names that share a probe run (hash flooding).
std::uint32_t NameHash(std::string_view name) {
  return static_cast<std::uint32_t>(KeyedHashNoCase(name));
}

}  // namespace

std::int32_t NameIndex::Find(std::string_view name, const TextColumn& names) const {
  if (count_ == 0) return kNoIndex;
  const std::uint32_t hash = NameHash(name);
  for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
    const Slot& slot = slots_[i];
    if (slot.index_plus_one == 0) return kNoIndex;
    const std::uint32_t index = slot.index_plus_one - 1;
    if (slot.hash == hash && StoredEqualsNoCase(names.Get(index), name)) {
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
  Place(index, NameHash(name));
  ++count_;
}

void NameIndex::Erase(std::uint32_t index, std::string_view name, bool shift) {
  if (count_ == 0) return;
  const std::uint32_t hash = NameHash(name);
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
    if (!StaysBehindHole(hole, home, j)) {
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
  const std::size_t n = names.size();
  GrowFor(n);
  // The names are read in order, but each lands in a random slot: hashing
  // kAhead names ahead and prefetching their slots overlaps those misses.
  constexpr std::size_t kAhead = 16;
  std::uint32_t hashes[kAhead + 1];  // a ring: entry i and entry i - kAhead at once
  bool unique = true;
  for (std::size_t i = 0; i < n + kAhead; ++i) {
    if (i < n) {
      const std::uint32_t hash = NameHash(names.Text(i));
      hashes[i % (kAhead + 1)] = hash;
      PrefetchForRead(&slots_[hash & Mask()]);
    }
    if (i < kAhead) continue;
    const std::size_t e = i - kAhead;
    const std::uint32_t hash = hashes[e % (kAhead + 1)];
    // One probe both looks for an earlier entry of the same name and finds
    // the free slot where the name goes.
    std::size_t at = hash & Mask();
    bool duplicate = false;
    for (; slots_[at].index_plus_one != 0; at = (at + 1) & Mask()) {
      if (slots_[at].hash == hash &&
          EqualsNoCase(names.Text(slots_[at].index_plus_one - 1), names.Text(e))) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) {
      unique = false;
      continue;
    }
    slots_[at] = Slot{static_cast<std::uint32_t>(e) + 1, hash};
    ++count_;
  }
  return unique;
}

void NameIndex::FindMany(const std::string_view* keys, std::size_t count,
                         const TextColumn& names, std::int32_t* out) const {
  if (count_ == 0) {
    for (std::size_t k = 0; k < count; ++k) out[k] = kNoIndex;
    return;
  }
  // In batches, each lookup's three dependent misses (its slot, the offset
  // of the entry the slot names, the entry's bytes) are fetched for the
  // whole batch stage by stage; the compare then finds them in the cache.
  constexpr std::size_t kBatch = 32;
  std::uint32_t hashes[kBatch];
  std::int32_t candidate[kBatch];
  for (std::size_t first = 0; first < count; first += kBatch) {
    const std::size_t m = count - first < kBatch ? count - first : kBatch;
    const std::string_view* key = keys + first;
    for (std::size_t k = 0; k < m; ++k) {
      hashes[k] = NameHash(key[k]);
      PrefetchForRead(&slots_[hashes[k] & Mask()]);
    }
    for (std::size_t k = 0; k < m; ++k) {
      // The first entry of the probe run with the same hash: nearly always
      // the name itself.
      candidate[k] = kNoIndex;
      for (std::size_t i = hashes[k] & Mask(); slots_[i].index_plus_one != 0;
           i = (i + 1) & Mask()) {
        if (slots_[i].hash == hashes[k]) {
          candidate[k] = static_cast<std::int32_t>(slots_[i].index_plus_one - 1);
          names.PrefetchOffset(static_cast<std::size_t>(candidate[k]));
          break;
        }
      }
    }
    for (std::size_t k = 0; k < m; ++k) {
      if (candidate[k] != kNoIndex) names.PrefetchEntry(static_cast<std::size_t>(candidate[k]));
    }
    for (std::size_t k = 0; k < m; ++k) {
      const std::int32_t c = candidate[k];
      if (c == kNoIndex) {
        out[first + k] = kNoIndex;
      } else if (StoredEqualsNoCase(names.Get(static_cast<std::size_t>(c)), key[k])) {
        out[first + k] = c;
      } else {
        out[first + k] = Find(key[k], names);  // a hash collision: the full probe
      }
    }
  }
}

void NameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

void NameIndex::Renumber(const std::vector<std::uint32_t>& new_index) {
  for (Slot& slot : slots_) {
    if (slot.index_plus_one != 0) slot.index_plus_one = new_index[slot.index_plus_one - 1] + 1;
  }
}
