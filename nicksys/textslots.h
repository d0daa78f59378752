// TextSlots: for each non-empty text (ASCII letters folded), the storage
// slots of the records that hold it, so that the first record with a given
// unick or curnick, or every member of a group, is found without a walk, and
// any number of records may share a text: adding or removing one of K slots
// under a text is O(log K).
#ifndef NICKSYS_NICKSYS_TEXTSLOTS_H_
#define NICKSYS_NICKSYS_TEXTSLOTS_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "util/keyedhash.h"

// The slots under one text, ascending: a short sorted vector while they are
// few, a balanced tree once they are many, so that a slot is added or
// removed in O(log K) of the K there, in any order.
//
// Invariant: exactly one of few_ and many_ holds the slots (many_ null, or
// few_ empty); each slot once.
class SlotSet {
 public:
  explicit SlotSet(std::uint32_t s) : few_(1, s) {}

  bool empty() const { return many_ ? many_->empty() : few_.empty(); }
  std::size_t size() const { return many_ ? many_->size() : few_.size(); }
  // The lowest slot. REQUIRES: !empty().
  std::uint32_t First() const { return many_ ? *many_->begin() : few_.front(); }
  // Adds slot `s`, nothing if it is there. O(1) for a slot above all the
  // others (a load's order). May throw std::bad_alloc, leaving the set as
  // it was.
  void Add(std::uint32_t s);
  // Removes slot `s`, if there. Allocates nothing.
  void Remove(std::uint32_t s);
  // Every slot s becomes new_slot[s], which keeps the order. Allocates
  // nothing.
  void Renumber(const std::vector<std::uint32_t>& new_slot);
  // The slots, ascending.
  std::vector<std::uint32_t> Ascending() const;
  std::size_t MemoryBytes() const;

 private:
  // Past this many the slots move into the tree; a vector of them is then
  // a few cache lines, whose inserts cost less than a tree's.
  static constexpr std::size_t kFew = 64;

  std::vector<std::uint32_t> few_;             // ascending, while many_ is null
  std::unique_ptr<std::set<std::uint32_t>> many_;  // once more than kFew were held
};

// Invariant: every set is non-empty. (The database keeps each slot under
// one text at most in each index: a record's unick, its curnick while
// identified, its ugroup.)
class TextSlots {
 public:
  static constexpr std::int64_t kNone = -1;

  // Adds slot `s` under `text` (nothing if it is there already); nothing
  // for the empty text. May throw std::bad_alloc, leaving the index as it
  // was.
  void Add(std::string_view text, std::uint32_t s);
  // Removes slot `s` from under `text`, if there. Allocates nothing.
  void Remove(std::string_view text, std::uint32_t s);
  // Moves slot `s` from under `from` to under `to`, as a record's text
  // changes; nothing when the two are equal under folding. May throw
  // std::bad_alloc, leaving the index as it was.
  void Move(std::string_view from, std::string_view to, std::uint32_t s);
  // The lowest slot under `text`, or kNone (also for the empty text).
  std::int64_t First(std::string_view text) const {
    const auto it = slots_.find(text);
    return it == slots_.end() ? kNone : it->second.First();
  }
  // How many slots are under `text` (0 for the empty text).
  std::size_t Count(std::string_view text) const {
    const auto it = slots_.find(text);
    return it == slots_.end() ? 0 : it->second.size();
  }
  // How many slots are under all the texts: a walk over the distinct texts.
  std::size_t Total() const;
  // The slots under `text`, ascending (none for the empty text). May throw
  // std::bad_alloc.
  std::vector<std::uint32_t> SlotsOf(std::string_view text) const;
  // Removes `text` with all its slots. Allocates nothing.
  void Erase(std::string_view text);
  // Moves every slot under `from` to under `to`, as when every record that
  // holds the one text takes the other; nothing when the two are equal
  // under folding. O(K log) in the K slots moved. May throw std::bad_alloc
  // (a failure while merging into slots already under `to` leaves some
  // moved).
  void Rekey(std::string_view from, std::string_view to);
  // Every slot s becomes new_slot[s], which keeps the order. Allocates
  // nothing.
  void Renumber(const std::vector<std::uint32_t>& new_slot) {
    for (auto& entry : slots_) entry.second.Renumber(new_slot);
  }
  void Clear() { slots_.clear(); }
  // Makes room for `count` texts at once, as a load that knows them does,
  // so that adding them rehashes nothing. May throw std::bad_alloc.
  void Reserve(std::size_t count) { slots_.reserve(count); }
  // True when no text has a slot.
  bool empty() const { return slots_.empty(); }
  // True when both hold the same slots under the same folded texts.
  bool SameAs(const TextSlots& other) const;
  std::size_t MemoryBytes() const;
  // The most texts in one bucket of the hash table: about 1 for any texts,
  // had their hash been chosen for them (tests look at it).
  std::size_t LongestBucket() const;

 private:
  KeyedTextMap<SlotSet> slots_;
};

#endif  // NICKSYS_NICKSYS_TEXTSLOTS_H_
