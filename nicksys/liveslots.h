// LiveSlots: storage slots that stay where they are when entries are
// removed, and the translation between a slot and its entry's dense index
// (the number of live slots before it) in O(log N): one bit a slot, and a
// Fenwick tree of the live count of each 64-slot word.
#ifndef NICKSYS_NICKSYS_LIVESLOTS_H_
#define NICKSYS_NICKSYS_LIVESLOTS_H_

#include <bit>
#include <cstdint>
#include <vector>

#include "util/popcount.h"

// The database keeps its records, and the ranking its positions, in slots
// that a removal only marks dead, so that nothing after them moves; what the
// commands see is the dense order, slot order without the dead ones. While
// no slot is dead the translation is the identity and neither the bits nor
// the tree exist, so a database that only grows pays nothing for them. The
// tree counts words rather than slots, so that it is 1/64 of the slots (16
// KiB a million): its walks stay in the caches, and a removal or a lookup
// misses them about once, on its word.
//
// Invariants: dead_ <= slots_; while dead_ == 0, words_ and tree_ are
// empty; otherwise words_ holds a bit per slot (1 = live, bits past the
// last slot 0) and tree_ has words_.size() + 1 entries, tree_[k] the live
// slots of the lowbit(k) words ending at word k - 1.
class LiveSlots {
 public:
  std::uint32_t slots() const { return slots_; }
  std::uint32_t live() const { return slots_ - dead_; }
  std::uint32_t dead() const { return dead_; }
  // True when slot `s` holds a live entry. REQUIRES: s < slots().
  bool IsLive(std::uint32_t s) const {
    return dead_ == 0 || ((words_[s >> 6] >> (s & 63)) & 1) != 0;
  }

  // Appends a live slot. O(log N) once a slot is dead. An allocation
  // failure throws std::bad_alloc and leaves the set as it was.
  void PushLive();
  // Marks live slot `s` dead. O(log N); the first one also builds the bits
  // and the tree, O(N / 64), and may throw std::bad_alloc, leaving the set
  // as it was. REQUIRES: IsLive(s).
  void Kill(std::uint32_t s);
  // Dense index of slot `s`: the number of live slots before it.
  // REQUIRES: s < slots().
  std::uint32_t IndexOf(std::uint32_t s) const {
    if (dead_ == 0) return s;
    const std::uint64_t below = (std::uint64_t{1} << (s & 63)) - 1;
    return Prefix(s >> 6) + PopCount64(words_[s >> 6] & below);
  }
  // Slot of the live entry of dense index `index`. REQUIRES: index < live().
  std::uint32_t SlotAt(std::uint32_t index) const;
  // `n` slots, all live, as after a load or a compaction; frees the bits
  // and the tree.
  void Reset(std::uint32_t n);

  std::size_t MemoryBytes() const {
    return words_.capacity() * sizeof(std::uint64_t) + tree_.capacity() * sizeof(std::uint32_t);
  }

 private:
  // Live slots in the first `k` words. REQUIRES: dead_ != 0.
  std::uint32_t Prefix(std::uint32_t k) const {
    std::uint32_t n = 0;
    for (; k > 0; k &= k - 1) n += tree_[k];
    return n;
  }
  // Adds `delta` to the count of word `w`.
  void Add(std::uint32_t w, std::uint32_t delta) {
    for (std::uint32_t k = w + 1; k < tree_.size(); k += k & (0u - k)) tree_[k] += delta;
  }

  std::uint32_t slots_ = 0;
  std::uint32_t dead_ = 0;
  std::vector<std::uint64_t> words_;  // bit s & 63 of word s >> 6: slot s live
  std::vector<std::uint32_t> tree_;   // 1-based Fenwick tree over the words' counts
};

#endif  // NICKSYS_NICKSYS_LIVESLOTS_H_
