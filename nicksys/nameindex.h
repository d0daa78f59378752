// A hash index from case-folded names to entry indexes, over a TextColumn
// that holds the names. Open addressing with linear probing; a slot holds
// the entry index plus one (0 = free) and the name's keyed hash (32 bits of
// KeyedHashNoCase, util/keyedhash.h).
#ifndef NICKSYS_NICKSYS_NAMEINDEX_H_
#define NICKSYS_NICKSYS_NAMEINDEX_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "nicksys/textcolumn.h"

// Invariant: for the column it was last built or kept in step with, every
// entry's name is in the table exactly once, mapped to its index.
class NameIndex {
 public:
  static constexpr std::int32_t kNoIndex = -1;

  // Index of the entry named `name` (ASCII letters folded), or kNoIndex.
  std::int32_t Find(std::string_view name, const TextColumn& names) const;
  // Adds entry `index`, whose name is not yet in the table.
  void Insert(std::uint32_t index, std::string_view name);
  // Removes the name of entry `index`; with `shift`, every entry index above
  // it then moves down by one, as the column's entries do after an erase.
  void Erase(std::uint32_t index, std::string_view name, bool shift);
  // Every entry index i in the table becomes new_index[i], as after the
  // column dropped some entries and closed up; the names stay where their
  // hashes put them. Allocates nothing. REQUIRES: every index in the table
  // is below new_index.size().
  void Renumber(const std::vector<std::uint32_t>& new_index);
  // Builds the table anew from every entry of `names`. Answers false when two
  // entries have the same folded name (the table then maps the first).
  bool Rebuild(const TextColumn& names);
  // Find of each of `count` names into `out`, with the memory accesses of
  // many lookups under way at once: for a long list of names, as a load
  // checks the ranking with.
  void FindMany(const std::string_view* keys, std::size_t count, const TextColumn& names,
                std::int32_t* out) const;
  void Clear();
  std::size_t size() const { return count_; }  // names in the table
  std::size_t MemoryBytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint32_t index_plus_one;  // 0 = free
    std::uint32_t hash;
  };
  std::size_t Mask() const { return slots_.size() - 1; }
  void GrowFor(std::size_t count);
  void Place(std::uint32_t index, std::uint32_t hash);

  std::vector<Slot> slots_;  // power-of-two size, at most half full
  std::size_t count_ = 0;
};

#endif  // NICKSYS_NICKSYS_NAMEINDEX_H_
