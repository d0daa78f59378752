// TextSlots: the table of texts, adding, removing and renumbering slots
// under a text, and the comparison the invariant check makes.
#include "nicksys/textslots.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "nicksys/linearprobe.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"

// ------------------------------------------------------------- SlotSet

void SlotSet::Add(std::uint32_t s) {
  if (many_) {
    many_->insert(many_->end(), s);  // the hint makes a highest slot O(1)
    return;
  }
  const auto at = std::lower_bound(few_.begin(), few_.end(), s);
  if (at != few_.end() && *at == s) return;
  if (few_.size() < kFew) {
    few_.insert(at, s);
    return;
  }
  // Into the tree, built whole before the vector is let go.
  auto many = std::make_unique<std::set<std::uint32_t>>(few_.begin(), few_.end());
  many->insert(s);
  many_ = std::move(many);
  std::vector<std::uint32_t>().swap(few_);
}

void SlotSet::Remove(std::uint32_t s) {
  if (many_) {
    many_->erase(s);
    return;
  }
  const auto at = std::lower_bound(few_.begin(), few_.end(), s);
  if (at != few_.end() && *at == s) few_.erase(at);
}

void SlotSet::Renumber(const std::vector<std::uint32_t>& new_slot) {
  if (!many_) {
    for (std::uint32_t& s : few_) s = new_slot[s];
    return;
  }
  // A tree's keys are constant: each node moves, renumbered, into a new
  // tree, at its end since the order is kept. No node is allocated.
  std::set<std::uint32_t> renumbered;
  while (!many_->empty()) {
    auto node = many_->extract(many_->begin());
    node.value() = new_slot[node.value()];
    renumbered.insert(renumbered.end(), std::move(node));
  }
  many_->swap(renumbered);
}

std::vector<std::uint32_t> SlotSet::Ascending() const {
  if (!many_) return few_;
  return std::vector<std::uint32_t>(many_->begin(), many_->end());
}

std::size_t SlotSet::MemoryBytes() const {
  std::size_t n = few_.capacity() * sizeof(std::uint32_t);
  if (many_) {
    // A tree node: three links, a colour and the slot.
    n += sizeof(*many_) + many_->size() * (4 * sizeof(void*) + sizeof(std::uint32_t));
  }
  return n;
}

// ------------------------------------------------------- the table

// The texts come from IRC users: hashed with the process's secret key, no
// one can pick texts that share a probe run (hash flooding).
std::uint32_t TextSlots::HashOf(std::string_view text) {
  return static_cast<std::uint32_t>(KeyedHashNoCase(text));
}

std::size_t TextSlots::Find(std::string_view text) const {
  if (count_ == 0 || text.empty()) return kAbsent;
  return FindHashed(text, HashOf(text));
}

std::size_t TextSlots::FindHashed(std::string_view text, std::uint32_t hash) const {
  if (count_ == 0) return kAbsent;
  for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
    const Entry& e = table_[i];
    if (e.first_plus_one == 0) return kAbsent;
    if (e.hash == hash && StoredEqualsNoCase(column_->Get(e.First()), text)) return i;
  }
}

void TextSlots::Place(Entry&& e) {
  std::size_t i = e.hash & Mask();
  while (table_[i].first_plus_one != 0) i = (i + 1) & Mask();
  table_[i] = std::move(e);
}

void TextSlots::GrowFor(std::size_t count) {
  if (count * 2 <= table_.size()) return;
  // A count no table can hold is refused as an allocation failure, before
  // its doubled size could overflow.
  if (count > std::numeric_limits<std::size_t>::max() / 4 / sizeof(Entry)) throw std::bad_alloc();
  std::size_t size = table_.empty() ? 16 : table_.size();
  while (count * 2 > size) size *= 2;
  std::vector<Entry> old(size);
  old.swap(table_);
  for (Entry& e : old) {
    if (e.first_plus_one != 0) Place(std::move(e));
  }
}

void TextSlots::EraseAt(std::size_t at) {
  // Backward shift: pull later members of the probe run into the hole, so
  // that no tombstones pile up however many texts come and go.
  std::size_t hole = at;
  for (std::size_t j = (hole + 1) & Mask(); table_[j].first_plus_one != 0;
       j = (j + 1) & Mask()) {
    const std::size_t home = table_[j].hash & Mask();
    if (!StaysBehindHole(hole, home, j)) {
      table_[hole] = std::move(table_[j]);
      hole = j;
    }
  }
  table_[hole] = Entry();
  --count_;
}

// --------------------------------------------------------- the slots

void TextSlots::Add(std::string_view text, std::uint32_t s) {
  if (!text.empty()) AddHashed(text, HashOf(text), s);
}

void TextSlots::AddColumn(std::uint32_t count) {
  // The texts are read in slot order, but each lands at a random place in
  // the table: hashing kAhead texts ahead and prefetching their homes
  // overlaps those misses.
  constexpr std::uint32_t kAhead = 16;
  struct Ahead {
    std::string_view text;
    std::uint32_t hash;
  };
  Ahead ring[kAhead + 1];  // slot i and slot i - kAhead at once
  for (std::uint64_t i = 0; i < std::uint64_t{count} + kAhead; ++i) {
    if (i < count) {
      Ahead& next = ring[i % (kAhead + 1)];
      next.text = column_->Text(static_cast<std::size_t>(i));
      next.hash = next.text.empty() ? 0 : HashOf(next.text);
      if (!next.text.empty() && !table_.empty()) PrefetchForRead(&table_[next.hash & Mask()]);
    }
    if (i < kAhead) continue;
    const auto s = static_cast<std::uint32_t>(i - kAhead);
    const Ahead& now = ring[s % (kAhead + 1)];
    if (!now.text.empty()) AddHashed(now.text, now.hash, s);
  }
}

void TextSlots::AddHashed(std::string_view text, std::uint32_t hash, std::uint32_t s) {
  const std::size_t at = FindHashed(text, hash);
  if (at == kAbsent) {
    GrowFor(count_ + 1);
    Entry e;
    e.hash = hash;
    e.first_plus_one = s + 1;
    Place(std::move(e));
    ++count_;
    ++total_;
    return;
  }
  AddAt(at, s);
}

void TextSlots::AddAt(std::size_t at, std::uint32_t s) {
  Entry& e = table_[at];
  if (!e.slots) {
    if (e.First() == s) return;
    // The set is built whole before the entry takes it.
    auto slots = std::make_unique<SlotSet>(e.First());
    slots->Add(s);
    e.slots = std::move(slots);
  } else {
    const std::size_t before = e.slots->size();
    e.slots->Add(s);
    if (e.slots->size() == before) return;
  }
  e.first_plus_one = e.slots->First() + 1;
  ++total_;
}

void TextSlots::RemoveAt(std::size_t at, std::uint32_t s) {
  Entry& e = table_[at];
  if (!e.slots) {
    if (e.First() != s) return;
    EraseAt(at);
    --total_;
    return;
  }
  const std::size_t before = e.slots->size();
  e.slots->Remove(s);
  if (e.slots->size() == before) return;
  --total_;
  e.first_plus_one = e.slots->First() + 1;
  if (e.slots->size() == 1) e.slots.reset();  // one slot again: the entry alone
}

void TextSlots::Remove(std::string_view text, std::uint32_t s) {
  const std::size_t at = Find(text);
  if (at != kAbsent) RemoveAt(at, s);
}

void TextSlots::Move(std::string_view from, std::string_view to, std::uint32_t s) {
  if (EqualsNoCase(from, to)) return;
  if (to.empty()) {
    Remove(from, s);
    return;
  }
  // Room for `to` first: then the addition moves no entry, and `from`'s
  // entry is still where it was found. Found before the addition, it is
  // never taken for `to`'s new entry, whose slot still holds `from`.
  GrowFor(count_ + 1);
  const std::size_t at = Find(from);
  Add(to, s);  // first: it may allocate, the removal does not
  if (at != kAbsent) RemoveAt(at, s);
}

std::vector<std::uint32_t> TextSlots::SlotsOf(std::string_view text) const {
  const std::size_t at = Find(text);
  if (at == kAbsent) return {};
  const Entry& e = table_[at];
  return e.slots ? e.slots->Ascending() : std::vector<std::uint32_t>(1, e.First());
}

void TextSlots::Erase(std::string_view text) {
  const std::size_t at = Find(text);
  if (at == kAbsent) return;
  total_ -= SizeOf(table_[at]);
  EraseAt(at);
}

void TextSlots::Rekey(std::string_view from, std::string_view to) {
  if (EqualsNoCase(from, to)) return;
  const std::size_t at = Find(from);
  if (at == kAbsent) return;
  if (to.empty()) {
    total_ -= SizeOf(table_[at]);
    EraseAt(at);
    return;
  }
  const std::size_t dest = Find(to);
  if (dest == kAbsent) {
    // The entry moves whole to the home of its new hash; the callers then
    // write `to` into the column at its slots.
    Entry moving = std::move(table_[at]);
    moving.hash = HashOf(to);
    EraseAt(at);
    ++count_;
    Place(std::move(moving));
    return;
  }
  // Into the entry found, never through a lookup of `to`: once a slot of
  // `from` is its first, the column holds `from` there until the callers
  // rewrite it.
  const std::vector<std::uint32_t> slots = SlotsOf(from);
  for (const std::uint32_t s : slots) AddAt(dest, s);
  total_ -= slots.size();
  EraseAt(at);
}

void TextSlots::Renumber(const std::vector<std::uint32_t>& new_slot) {
  for (Entry& e : table_) {
    if (e.first_plus_one == 0) continue;
    if (e.slots) {
      e.slots->Renumber(new_slot);
      e.first_plus_one = e.slots->First() + 1;
    } else {
      e.first_plus_one = new_slot[e.First()] + 1;
    }
  }
}

void TextSlots::Clear() {
  std::vector<Entry>().swap(table_);
  count_ = 0;
  total_ = 0;
}

bool TextSlots::SameAs(const TextSlots& other) const {
  if (count_ != other.count_ || total_ != other.total_) return false;
  for (const Entry& e : table_) {
    if (e.first_plus_one == 0) continue;
    const std::string_view text = column_->Text(e.First());
    if (Find(text) == kAbsent) return false;  // not where its text leads
    if (other.SlotsOf(text) != (e.slots ? e.slots->Ascending()
                                        : std::vector<std::uint32_t>(1, e.First()))) {
      return false;
    }
  }
  return true;
}

std::size_t TextSlots::MemoryBytes() const {
  std::size_t n = table_.capacity() * sizeof(Entry);
  for (const Entry& e : table_) {
    if (e.slots) n += sizeof(SlotSet) + e.slots->MemoryBytes();
  }
  return n;
}

std::size_t TextSlots::LongestBucket() const {
  std::vector<std::uint32_t> at_home(table_.size(), 0);
  std::uint32_t longest = 0;
  for (const Entry& e : table_) {
    if (e.first_plus_one != 0) longest = std::max(longest, ++at_home[e.hash & Mask()]);
  }
  return longest;
}
