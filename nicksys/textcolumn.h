// Columns of variable-length entries stored as one byte arena with an offset
// per entry, so that a column of a million short texts costs its bytes and
// four bytes an entry rather than a heap block per text. Also the slot-major
// block of fixed-width values.
#ifndef NICKSYS_NICKSYS_TEXTCOLUMN_H_
#define NICKSYS_NICKSYS_TEXTCOLUMN_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

// Entries are byte strings whose length follows from their content (a
// NUL-terminated text, or an eaddress list, see eaddrlist.h); `EntrySize`
// gives it, terminator included. Offset 0 stands for the entry of one byte
// 0, shared by every empty entry and never stored, so that an empty column
// allocates nothing. Replaced and erased entries leave garbage behind, which
// is compacted away once it outweighs the live bytes.
//
// A column whose every entry is empty (as most columns of a loaded
// database are: a section of a million NULs) holds no offsets at all, only
// its count, until an entry is stored.
//
// Invariants: offsets_ holds size_ offsets, or none while every one of the
// size_ entries is empty (and then the arena holds no entry); every offset
// other than 0 points at a complete entry inside arena_, whose byte 0 is an
// unused pad once anything is stored; garbage_ counts exactly the arena
// bytes that no offset reaches, apart from the pad; the arena holds at most
// MaxBytes (4 GiB) bytes.
// Asks the processor to fetch the cache line at `p`, so that a loop can
// start the memory accesses of several lookups before it needs the first.
inline void PrefetchForRead(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Offsets are 32 bits, so an arena holds at most 4 GiB: a change that would
// take it past that throws std::bad_alloc (a database then goes failed, as
// at any allocation failure) rather than store offsets cut to 32 bits.
constexpr std::uint64_t kMaxArenaBytes = std::uint64_t{1} << 32;

template <std::size_t (*EntrySize)(const char*), std::uint64_t MaxBytes = kMaxArenaBytes>
class ArenaColumn {
 public:
  static_assert(MaxBytes <= kMaxArenaBytes, "offsets are 32 bits");

  ArenaColumn() : size_(0), garbage_(0) {}

  // Whether an arena of `size` bytes can grow by `more` and every offset
  // into it still fit: at most MaxBytes in all.
  static constexpr bool Fits(std::size_t size, std::size_t more) {
    return static_cast<std::uint64_t>(more) <= MaxBytes &&
           static_cast<std::uint64_t>(size) <= MaxBytes - more;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entry at `i`; valid until the column changes. REQUIRES: i < size().
  const char* Get(std::size_t i) const {
    static const char kEmptyEntry[1] = {'\0'};
    const std::uint32_t off = offsets_.empty() ? 0 : offsets_[i];
    return off == 0 ? kEmptyEntry : arena_.data() + off;
  }
  std::string_view View(std::size_t i) const {
    const char* p = Get(i);
    return std::string_view(p, EntrySize(p));
  }

  // Appends an entry; `bytes` is the whole entry, terminator included. An
  // entry of one byte 0 shares offset 0.
  void PushBack(std::string_view bytes) {
    if (IsEmptyEntry(bytes) && offsets_.empty()) {
      ++size_;
      return;
    }
    Materialize();
    // Room for the offset first, so that a failure leaves the column as it
    // was whichever allocation fails.
    if (offsets_.size() == offsets_.capacity()) {
      offsets_.reserve(offsets_.empty() ? 16 : 2 * offsets_.size());
    }
    offsets_.push_back(Store(bytes));
    ++size_;
  }
  // Replaces entry `i` with `bytes` (terminator included).
  void Set(std::size_t i, std::string_view bytes) {
    if (offsets_.empty()) {
      if (IsEmptyEntry(bytes)) return;
      Materialize();
    }
    const std::size_t old = Footprint(offsets_[i]);
    if (bytes.size() <= old && offsets_[i] != 0) {
      // In place: the tail of the old entry turns into garbage.
      std::memmove(arena_.data() + offsets_[i], bytes.data(), bytes.size());
      garbage_ += old - bytes.size();
      if (bytes.size() == 1 && bytes[0] == '\0') {
        garbage_ += 1;
        offsets_[i] = 0;
      }
    } else {
      const std::uint32_t at = Store(bytes);
      garbage_ += old;
      offsets_[i] = at;
    }
    MaybeCompact();
  }
  // Removes entry `i`; later entries move down by one.
  void Erase(std::size_t i) {
    --size_;
    if (offsets_.empty()) return;
    garbage_ += Footprint(offsets_[i]);
    offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(i));
    MaybeCompact();
  }
  // Keeps the entries whose index `keep(i)` accepts, in their order; the
  // others' bytes become garbage, compacted away as after an erase.
  template <typename Keep>
  void Retain(Keep keep) {
    std::size_t out = 0;
    if (offsets_.empty()) {
      for (std::size_t i = 0; i < size_; ++i) out += keep(i) ? 1 : 0;
      size_ = out;
      return;
    }
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
      if (keep(i)) {
        offsets_[out++] = offsets_[i];
      } else {
        garbage_ += Footprint(offsets_[i]);
      }
    }
    offsets_.resize(out);
    size_ = out;
    MaybeCompact();
  }
  void Clear() {
    size_ = 0;
    offsets_.clear();
    offsets_.shrink_to_fit();
    arena_.clear();
    arena_.shrink_to_fit();
    garbage_ = 0;
  }
  // Takes `arena` and `offsets` as the whole content of this empty column,
  // as a loader that has measured a file section builds them. REQUIRES:
  // empty(); arena[0] is the pad, every offset is 0 or the start of a whole
  // entry, and every other arena byte belongs to the entry of exactly one
  // offset.
  void Adopt(std::vector<char>&& arena, std::vector<std::uint32_t>&& offsets) {
    if (!Fits(arena.size(), 0)) throw std::bad_alloc();
    arena_ = std::move(arena);
    offsets_ = std::move(offsets);
    size_ = offsets_.size();
    garbage_ = 0;
  }
  // Appends `count` empty entries: to a column of empty entries, without
  // an allocation.
  void AppendEmpty(std::size_t count) {
    if (!offsets_.empty()) offsets_.resize(offsets_.size() + count, 0);
    size_ += count;
  }
  // Appends `count` entries laid out back to back in `bytes` (as in a file
  // section), in one copy. REQUIRES: `bytes` holds exactly `count` entries.
  void AppendPacked(std::string_view bytes, std::size_t count) {
    if (!Fits(arena_.size() + (arena_.empty() ? 1 : 0), bytes.size())) throw std::bad_alloc();
    Materialize();
    offsets_.reserve(offsets_.size() + count);
    if (arena_.empty()) arena_.push_back('\0');
    const std::size_t base = arena_.size();
    arena_.insert(arena_.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
      offsets_.push_back(static_cast<std::uint32_t>(base + at));
      at += EntrySize(arena_.data() + base + at);
    }
    size_ += count;
  }

  // The bytes of every entry back to back, terminators included: what
  // WritePacked writes.
  std::size_t PackedSize() const {
    if (offsets_.empty()) return size_;
    std::size_t empties = 0;
    for (std::uint32_t off : offsets_) empties += (off == 0);
    const std::size_t live = arena_.empty() ? 0 : arena_.size() - 1 - garbage_;
    return live + empties;
  }
  // Hands every entry in order to `sink(const char* bytes, std::size_t n)`,
  // as a file section holds them back to back. A column without garbage
  // whose entries lie in the arena in their order (as after a load, or
  // after appends) goes out in one piece per run of stored entries.
  template <typename Sink>
  void WritePacked(Sink&& sink) const {
    // A run of empty entries goes out as NULs a stretch at a time.
    static const char kEmptyEntries[256] = {};
    auto empties = [&](std::size_t count) {
      for (; count > 0; count -= std::min(count, sizeof kEmptyEntries)) {
        sink(kEmptyEntries, std::min(count, sizeof kEmptyEntries));
      }
    };
    if (offsets_.empty()) {
      empties(size_);
      return;
    }
    const std::size_t n = offsets_.size();
    if (garbage_ == 0 && InArenaOrder()) {
      // Every arena byte after the pad belongs to an entry and the entries
      // follow one another in index order, so a run of stored entries is
      // the stretch of arena up to the next stored entry.
      std::size_t i = 0;
      while (i < n) {
        if (offsets_[i] == 0) {
          std::size_t j = i;
          while (j < n && offsets_[j] == 0) ++j;
          empties(j - i);
          i = j;
          continue;
        }
        std::size_t j = i;
        while (j < n && offsets_[j] != 0) ++j;
        std::size_t k = j;
        while (k < n && offsets_[k] == 0) ++k;
        const std::size_t end = k < n ? offsets_[k] : arena_.size();
        sink(arena_.data() + offsets_[i], end - offsets_[i]);
        i = j;
      }
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const char* p = Get(i);
      sink(p, EntrySize(p));
    }
  }
  // Prefetches the offset of entry `i`, and (once that has arrived) its
  // bytes. REQUIRES: i < size().
  void PrefetchOffset(std::size_t i) const {
    if (!offsets_.empty()) PrefetchForRead(offsets_.data() + i);
  }
  void PrefetchEntry(std::size_t i) const {
    if (!offsets_.empty()) PrefetchForRead(arena_.data() + offsets_[i]);
  }

  // Bytes held, for memory accounting.
  std::size_t MemoryBytes() const {
    return arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t);
  }

 private:
  static bool IsEmptyEntry(std::string_view bytes) { return bytes.size() == 1 && bytes[0] == '\0'; }
  // Gives a column of empty entries its offsets, all 0, before an entry is
  // stored. std::bad_alloc leaves it as it was.
  void Materialize() {
    if (offsets_.empty() && size_ > 0) offsets_.assign(size_, 0);
  }
  std::size_t Footprint(std::uint32_t offset) const {
    return offset == 0 ? 0 : EntrySize(arena_.data() + offset);
  }
  std::uint32_t Store(std::string_view bytes) {
    if (bytes.size() == 1 && bytes[0] == '\0') return 0;
    // Before anything changes, so that a refusal leaves the column as it was.
    if (!Fits(arena_.size() + (arena_.empty() ? 1 : 0), bytes.size())) throw std::bad_alloc();
    if (arena_.empty()) {
      // Stored entries start at offset 1: 0 means the empty entry.
      arena_.reserve(bytes.size() + 1);
      arena_.push_back('\0');
    }
    const std::size_t at = arena_.size();
    if (bytes.data() >= arena_.data() &&
        bytes.data() < arena_.data() + arena_.size()) {
      // An entry of this same column: growing the arena would move it.
      const std::vector<char> copy(bytes.begin(), bytes.end());
      arena_.insert(arena_.end(), copy.begin(), copy.end());
    } else {
      arena_.insert(arena_.end(), bytes.begin(), bytes.end());
    }
    return static_cast<std::uint32_t>(at);
  }
  // True when the stored entries' offsets rise with their index.
  bool InArenaOrder() const {
    std::uint32_t last = 0;
    for (std::uint32_t off : offsets_) {
      if (off == 0) continue;
      if (off <= last) return false;
      last = off;
    }
    return true;
  }
  void MaybeCompact() {
    // Amortized: a compaction costs the live bytes, and at least as many
    // garbage bytes were made since the last one.
    if (garbage_ < 4096 || garbage_ < arena_.size() - garbage_) return;
    // The new arena is built aside in room reserved at once, so the only
    // allocation comes before anything changes; without it, the column
    // simply stays as it is.
    std::vector<char> fresh;
    try {
      fresh.reserve(arena_.size() - garbage_);
    } catch (const std::bad_alloc&) {
      return;
    }
    fresh.push_back('\0');
    for (std::uint32_t& off : offsets_) {
      if (off == 0) continue;
      const std::size_t n = EntrySize(arena_.data() + off);
      const std::size_t at = fresh.size();
      fresh.insert(fresh.end(), arena_.data() + off, arena_.data() + off + n);
      off = static_cast<std::uint32_t>(at);
    }
    arena_.swap(fresh);
    garbage_ = 0;
  }

  std::vector<char> arena_;             // the entries' bytes; [0] is '\0'
  std::vector<std::uint32_t> offsets_;  // start of each entry in arena_, or none
  std::size_t size_;                    // entries
  std::size_t garbage_;                 // arena bytes no entry uses
};

inline std::size_t TextEntrySize(const char* p) { return std::strlen(p) + 1; }

// A column of NUL-terminated texts; an empty text is never absent.
class TextColumn : public ArenaColumn<TextEntrySize> {
 public:
  std::string_view Text(std::size_t i) const {
    const char* p = Get(i);
    return std::string_view(p, std::strlen(p));
  }
  void PushText(const char* text) {
    PushBack(std::string_view(text, std::strlen(text) + 1));
  }
  void SetText(std::size_t i, const char* text) {
    Set(i, std::string_view(text, std::strlen(text) + 1));
  }
};

// A slot-major block of `Slots` values per entry. Each slot is a container of
// its own, so adding an entry costs amortized O(1); slot s of entry i is
// still element s * count + i wherever the block is laid out flat (the
// file), which is the order in which the slots follow one another.
template <typename T, std::size_t Slots>
class SlotBlock {
 public:
  static constexpr std::size_t kSlots = Slots;

  T& At(std::size_t slot, std::size_t i) { return slots_[slot][i]; }
  T At(std::size_t slot, std::size_t i) const { return slots_[slot][i]; }
  std::vector<T>& Slot(std::size_t slot) { return slots_[slot]; }
  const std::vector<T>& Slot(std::size_t slot) const { return slots_[slot]; }

  void PushBack() {
    // Room in every slot first, so that a failure leaves the block as it
    // was; from 16 entries, doubling, so the first records of a new
    // database cost one allocation per slot rather than five.
    for (auto& s : slots_) {
      if (s.size() == s.capacity()) s.reserve(s.empty() ? 16 : 2 * s.size());
    }
    for (auto& s : slots_) s.push_back(T{});
  }
  void Erase(std::size_t i) {
    for (auto& s : slots_) s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Keeps the entries whose index `keep(i)` accepts, in their order, in
  // every slot. Allocates nothing.
  template <typename Keep>
  void Retain(Keep keep) {
    for (auto& s : slots_) {
      std::size_t out = 0;
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (keep(i)) s[out++] = s[i];
      }
      s.resize(out);
    }
  }
  void Clear() {
    for (auto& s : slots_) {
      s.clear();
      s.shrink_to_fit();
    }
  }
  void Resize(std::size_t n) {
    for (auto& s : slots_) s.resize(n);
  }
  std::size_t MemoryBytes() const {
    std::size_t n = 0;
    for (const auto& s : slots_) n += s.capacity() * sizeof(T);
    return n;
  }

 private:
  std::array<std::vector<T>, Slots> slots_;
};

// ------------------------------------------------ one set of verbs for all
// A database column is an ArenaColumn (texts, eaddress lists), a SlotBlock,
// or a std::vector of one value per entry. These give the three the same
// verbs, so that one walk over a database's columns can grow, squeeze,
// clear and measure every one of them. A column of a new kind that lacks
// a verb fails to compile there.

// Appends `n` entries with the default value: the empty entry, or 0.
template <std::size_t (*E)(const char*), std::uint64_t M>
void ColumnAppend(ArenaColumn<E, M>& column, std::size_t n) { column.AppendEmpty(n); }
template <typename T, std::size_t Slots>
void ColumnAppend(SlotBlock<T, Slots>& block, std::size_t n) {
  if (n == 1) {
    block.PushBack();
  } else {
    block.Resize(block.Slot(0).size() + n);
  }
}
template <typename T>
void ColumnAppend(std::vector<T>& values, std::size_t n) { values.resize(values.size() + n); }

// Keeps the entries whose index `keep(i)` accepts, in their order.
template <std::size_t (*E)(const char*), std::uint64_t M, typename Keep>
void ColumnRetain(ArenaColumn<E, M>& column, Keep keep) { column.Retain(keep); }
template <typename T, std::size_t Slots, typename Keep>
void ColumnRetain(SlotBlock<T, Slots>& block, Keep keep) { block.Retain(keep); }
template <typename T, typename Keep>
void ColumnRetain(std::vector<T>& values, Keep keep) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (keep(i)) values[out++] = values[i];
  }
  values.resize(out);
}

// Removes every entry and frees the memory.
template <std::size_t (*E)(const char*), std::uint64_t M>
void ColumnClear(ArenaColumn<E, M>& column) { column.Clear(); }
template <typename T, std::size_t Slots>
void ColumnClear(SlotBlock<T, Slots>& block) { block.Clear(); }
template <typename T>
void ColumnClear(std::vector<T>& values) {
  values.clear();
  values.shrink_to_fit();
}

// Whether the column holds exactly `n` entries (in every slot).
template <std::size_t (*E)(const char*), std::uint64_t M>
bool ColumnHas(const ArenaColumn<E, M>& column, std::size_t n) { return column.size() == n; }
template <typename T, std::size_t Slots>
bool ColumnHas(const SlotBlock<T, Slots>& block, std::size_t n) {
  for (std::size_t s = 0; s < Slots; ++s) {
    if (block.Slot(s).size() != n) return false;
  }
  return true;
}
template <typename T>
bool ColumnHas(const std::vector<T>& values, std::size_t n) { return values.size() == n; }

// Bytes held, for memory accounting.
template <std::size_t (*E)(const char*), std::uint64_t M>
std::size_t ColumnBytes(const ArenaColumn<E, M>& column) { return column.MemoryBytes(); }
template <typename T, std::size_t Slots>
std::size_t ColumnBytes(const SlotBlock<T, Slots>& block) { return block.MemoryBytes(); }
template <typename T>
std::size_t ColumnBytes(const std::vector<T>& values) { return values.capacity() * sizeof(T); }

#endif  // NICKSYS_NICKSYS_TEXTCOLUMN_H_
