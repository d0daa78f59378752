// TextSlots: for each non-empty text (ASCII letters folded), the storage
// slots of the records that hold it, ascending, so that the first record
// with a given unick or curnick is found without a walk. Also the folding
// hash and equality the database's text-keyed maps share.
#ifndef NICKSYS_NICKSYS_TEXTSLOTS_H_
#define NICKSYS_NICKSYS_TEXTSLOTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/asciifold.h"

// Hash and equality of texts under ASCII folding, taking a string_view, so
// that a lookup copies nothing.
struct FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return HashNoCase(s); }
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};

// Invariant: every list is non-empty and ascending.
class TextSlots {
 public:
  static constexpr std::int64_t kNone = -1;

  // Adds slot `s` under `text`; nothing for the empty text. May throw
  // std::bad_alloc, leaving the index as it was.
  void Add(std::string_view text, std::uint32_t s);
  // Removes slot `s` from under `text`, if there. Allocates nothing.
  void Remove(std::string_view text, std::uint32_t s);
  // The lowest slot under `text`, or kNone (also for the empty text).
  std::int64_t First(std::string_view text) const {
    const auto it = slots_.find(text);
    return it == slots_.end() ? kNone : it->second.front();
  }
  // Every slot s becomes new_slot[s], which keeps the order. Allocates
  // nothing.
  void Renumber(const std::vector<std::uint32_t>& new_slot) {
    for (auto& entry : slots_) {
      for (std::uint32_t& s : entry.second) s = new_slot[s];
    }
  }
  void Clear() { slots_.clear(); }
  // True when both hold the same slots under the same folded texts.
  bool SameAs(const TextSlots& other) const;
  std::size_t MemoryBytes() const {
    std::size_t n = slots_.bucket_count() * sizeof(void*);
    for (const auto& entry : slots_) {
      n += sizeof(entry) + 2 * sizeof(void*) + entry.first.capacity() +
           entry.second.capacity() * sizeof(std::uint32_t);
    }
    return n;
  }

 private:
  std::unordered_map<std::string, std::vector<std::uint32_t>, FoldedHash, FoldedEqual> slots_;
};

#endif  // NICKSYS_NICKSYS_TEXTSLOTS_H_
