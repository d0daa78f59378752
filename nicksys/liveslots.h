// LiveSlots: storage slots that stay where they are when entries are
// removed, and the translation between a slot and its entry's dense index
// (the number of live slots before it) in O(log N), through a Fenwick tree
// of the live slots.
#ifndef NICKSYS_NICKSYS_LIVESLOTS_H_
#define NICKSYS_NICKSYS_LIVESLOTS_H_

#include <bit>
#include <cstdint>
#include <vector>

// The database keeps its records, and the ranking its positions, in slots
// that a removal only marks dead, so that nothing after them moves; what the
// commands see is the dense order, slot order without the dead ones. While
// no slot is dead the translation is the identity and neither the marks nor
// the tree exist, so a database that only grows pays nothing for them.
//
// Invariants: dead_ <= slots_; while dead_ == 0, live_ and tree_ are empty;
// otherwise live_ has slots_ entries, dead_ of them 0, and tree_ has
// slots_ + 1, tree_[k] the number of live slots among the lowbit(k) slots
// ending at slot k - 1.
class LiveSlots {
 public:
  std::uint32_t slots() const { return slots_; }
  std::uint32_t live() const { return slots_ - dead_; }
  std::uint32_t dead() const { return dead_; }
  // True when slot `s` holds a live entry. REQUIRES: s < slots().
  bool IsLive(std::uint32_t s) const { return dead_ == 0 || live_[s] != 0; }

  // Appends a live slot. O(log N) once a slot is dead. An allocation
  // failure throws std::bad_alloc and leaves the set as it was.
  void PushLive();
  // Marks live slot `s` dead. O(log N); the first one also builds the marks
  // and the tree, O(N), and may throw std::bad_alloc, leaving the set as it
  // was. REQUIRES: IsLive(s).
  void Kill(std::uint32_t s);
  // Dense index of slot `s`: the number of live slots before it.
  // REQUIRES: s < slots().
  std::uint32_t IndexOf(std::uint32_t s) const { return dead_ == 0 ? s : Prefix(s); }
  // Slot of the live entry of dense index `index`. REQUIRES: index < live().
  std::uint32_t SlotAt(std::uint32_t index) const {
    if (dead_ == 0) return index;
    // Descend the tree: the largest prefix of slots holding at most
    // `index` live ones ends just before the wanted slot.
    std::uint32_t at = 0;
    std::uint32_t left = index + 1;
    for (std::uint32_t step = std::bit_floor(slots_); step != 0; step >>= 1) {
      const std::uint32_t next = at + step;
      if (next <= slots_ && tree_[next] < left) {
        at = next;
        left -= tree_[next];
      }
    }
    return at;
  }
  // `n` slots, all live, as after a load or a compaction; frees the marks
  // and the tree.
  void Reset(std::uint32_t n);

  std::size_t MemoryBytes() const {
    return live_.capacity() + tree_.capacity() * sizeof(std::uint32_t);
  }

 private:
  // Live slots among the first `k` slots. REQUIRES: dead_ != 0.
  std::uint32_t Prefix(std::uint32_t k) const {
    std::uint32_t n = 0;
    for (; k > 0; k &= k - 1) n += tree_[k];
    return n;
  }

  std::uint32_t slots_ = 0;
  std::uint32_t dead_ = 0;
  std::vector<std::uint8_t> live_;    // 1 = live; empty while dead_ == 0
  std::vector<std::uint32_t> tree_;   // 1-based Fenwick tree; empty while dead_ == 0
};

#endif  // NICKSYS_NICKSYS_LIVESLOTS_H_
