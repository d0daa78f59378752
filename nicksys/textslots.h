// TextSlots: for each non-empty text (ASCII letters folded), the storage
// slots of the records that hold it in one text column, so that the first
// record with a given unick or curnick, or every member of a group, is
// found without a walk, and any number of records may share a text: adding
// or removing one of K slots under a text is O(log K).
#ifndef NICKSYS_NICKSYS_TEXTSLOTS_H_
#define NICKSYS_NICKSYS_TEXTSLOTS_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "nicksys/textcolumn.h"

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

// An open-addressed table (linear probing, backward-shift deletion, at most
// half full) keyed by the keyed hash of the folded text. An entry holds no
// copy of its text: it names its lowest slot, and the text is read from the
// column at that slot. A text with one slot (most unicks and curnicks) costs
// its entry alone; one with more has a SlotSet beside it.
//
// The column is read at slots already under a text, so it must still hold
// that text there (folded) when a call begins: a caller removes or moves a
// slot before it changes the slot's text in the column, and writes the new
// text before its next call. The `text` a call is given is read from the
// caller, never from the column.
//
// Invariant: every entry's slots are non-empty and ascending, its first the
// lowest, and the column holds the entry's text at each of them. (The
// database keeps each slot under one text at most in each index: a record's
// unick, its curnick while identified, its ugroup.)
class TextSlots {
 public:
  static constexpr std::int64_t kNone = -1;

  // An empty index over the texts of `column`, which outlives it.
  explicit TextSlots(const TextColumn& column) : column_(&column) {}
  TextSlots(const TextSlots&) = delete;
  TextSlots& operator=(const TextSlots&) = delete;

  // Adds slot `s` under `text` (nothing if it is there already); nothing
  // for the empty text. May throw std::bad_alloc, leaving the index as it
  // was.
  void Add(std::string_view text, std::uint32_t s);
  // Adds every slot below `count` under the column's text there, as Add of
  // each in slot order does: the build of a load, with the table's memory
  // fetched some texts ahead. May throw std::bad_alloc (some slots added).
  // REQUIRES: count <= the column's size.
  void AddColumn(std::uint32_t count);
  // Removes slot `s` from under `text`, if there. Allocates nothing.
  void Remove(std::string_view text, std::uint32_t s);
  // Moves slot `s` from under `from` to under `to`, as a record's text
  // changes; nothing when the two are equal under folding. May throw
  // std::bad_alloc, leaving the index as it was.
  void Move(std::string_view from, std::string_view to, std::uint32_t s);
  // The lowest slot under `text`, or kNone (also for the empty text).
  // O(1) expected.
  std::int64_t First(std::string_view text) const {
    const std::size_t at = Find(text);
    return at == kAbsent ? kNone : table_[at].First();
  }
  // How many slots are under `text` (0 for the empty text).
  std::size_t Count(std::string_view text) const {
    const std::size_t at = Find(text);
    return at == kAbsent ? 0 : SizeOf(table_[at]);
  }
  // How many slots are under all the texts.
  std::size_t Total() const { return total_; }
  // The slots under `text`, ascending (none for the empty text). May throw
  // std::bad_alloc.
  std::vector<std::uint32_t> SlotsOf(std::string_view text) const;
  // Removes `text` with all its slots. Allocates nothing.
  void Erase(std::string_view text);
  // Moves every slot under `from` to under `to`, as when every record that
  // holds the one text takes the other; nothing when the two are equal
  // under folding. O(1) when no slot is under `to` yet, else O(K log) in
  // the K slots moved. May throw std::bad_alloc (a failure while merging
  // into slots already under `to` leaves some moved).
  void Rekey(std::string_view from, std::string_view to);
  // Every slot s becomes new_slot[s], which keeps the order. Allocates
  // nothing.
  void Renumber(const std::vector<std::uint32_t>& new_slot);
  // Makes room for `count` texts at once, as a load that knows them does,
  // so that adding them rehashes nothing. May throw std::bad_alloc.
  void Reserve(std::size_t count) { GrowFor(count); }
  // Lets go of every text and the memory of the table.
  void Clear();
  // True when no text has a slot.
  bool empty() const { return count_ == 0; }
  // True when both hold the same slots under the same folded texts.
  bool SameAs(const TextSlots& other) const;
  std::size_t MemoryBytes() const;
  // The most texts whose hashes give them one home in the table: about 1
  // for any texts, had their hash been chosen for them (tests look at it).
  std::size_t LongestBucket() const;

 private:
  static constexpr std::size_t kAbsent = ~std::size_t{0};

  struct Entry {
    std::uint32_t hash = 0;             // 32 bits of the text's keyed hash
    std::uint32_t first_plus_one = 0;   // the lowest slot under the text + 1; 0 = free
    std::unique_ptr<SlotSet> slots;     // null while the text has one slot
    std::uint32_t First() const { return first_plus_one - 1; }
  };

  static std::uint32_t HashOf(std::string_view text);
  static std::size_t SizeOf(const Entry& e) { return e.slots ? e.slots->size() : 1; }
  std::size_t Mask() const { return table_.size() - 1; }
  // The entry of `text`, or kAbsent.
  std::size_t Find(std::string_view text) const;
  std::size_t FindHashed(std::string_view text, std::uint32_t hash) const;
  // Add of a non-empty `text` whose HashOf is `hash`.
  void AddHashed(std::string_view text, std::uint32_t hash, std::uint32_t s);
  // Adds slot `s` to the slots of entry `at`, nothing if it is there.
  void AddAt(std::size_t at, std::uint32_t s);
  void GrowFor(std::size_t count);
  // Puts `e` into the first free entry of its probe run. REQUIRES: room.
  void Place(Entry&& e);
  // Frees entry `at`, pulling later members of its probe run back.
  void EraseAt(std::size_t at);
  // Removes slot `s` from entry `at`, the entry too once it is empty.
  void RemoveAt(std::size_t at, std::uint32_t s);

  const TextColumn* column_;
  std::vector<Entry> table_;  // power-of-two size, at most half full
  std::size_t count_ = 0;     // texts
  std::size_t total_ = 0;     // slots under all the texts
};

#endif  // NICKSYS_NICKSYS_TEXTSLOTS_H_
