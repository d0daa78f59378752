// TextSlots: adding, removing and renumbering slots under a text, and the
// comparison the invariant check makes.
#include "nicksys/textslots.h"

#include <algorithm>
#include <utility>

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

// ----------------------------------------------------------- TextSlots

void TextSlots::Add(std::string_view text, std::uint32_t s) {
  if (text.empty()) return;
  const auto it = slots_.find(text);
  if (it == slots_.end()) {
    slots_.emplace(std::string(text), SlotSet(s));
    return;
  }
  it->second.Add(s);
}

void TextSlots::Remove(std::string_view text, std::uint32_t s) {
  if (text.empty()) return;
  const auto it = slots_.find(text);
  if (it == slots_.end()) return;
  it->second.Remove(s);
  if (it->second.empty()) slots_.erase(it);
}

void TextSlots::Move(std::string_view from, std::string_view to, std::uint32_t s) {
  if (EqualsNoCase(from, to)) return;
  Add(to, s);  // first: it may allocate, the removal does not
  Remove(from, s);
}

std::size_t TextSlots::Total() const {
  std::size_t n = 0;
  for (const auto& entry : slots_) n += entry.second.size();
  return n;
}

std::vector<std::uint32_t> TextSlots::SlotsOf(std::string_view text) const {
  const auto it = slots_.find(text);
  return it == slots_.end() ? std::vector<std::uint32_t>() : it->second.Ascending();
}

void TextSlots::Erase(std::string_view text) {
  const auto it = slots_.find(text);
  if (it != slots_.end()) slots_.erase(it);
}

void TextSlots::Rekey(std::string_view from, std::string_view to) {
  if (EqualsNoCase(from, to)) return;
  const auto it = slots_.find(from);
  if (it == slots_.end()) return;
  if (to.empty()) {
    slots_.erase(it);
    return;
  }
  // A rehash on the insert keeps the elements where they are, so the old
  // set is still reached through its address.
  SlotSet* const moving = &it->second;
  const auto dest = slots_.find(to);
  if (dest == slots_.end()) {
    slots_.emplace(std::string(to), std::move(*moving));
  } else {
    for (const std::uint32_t s : moving->Ascending()) dest->second.Add(s);
  }
  slots_.erase(slots_.find(from));
}

bool TextSlots::SameAs(const TextSlots& other) const {
  // By lookup: a key keeps the letters it was first added with.
  if (slots_.size() != other.slots_.size()) return false;
  for (const auto& [text, slots] : slots_) {
    const auto it = other.slots_.find(text);
    if (it == other.slots_.end() || it->second.Ascending() != slots.Ascending()) {
      return false;
    }
  }
  return true;
}

std::size_t TextSlots::MemoryBytes() const {
  std::size_t n = slots_.bucket_count() * sizeof(void*);
  for (const auto& entry : slots_) {
    n += sizeof(entry) + 2 * sizeof(void*) + entry.first.capacity() + entry.second.MemoryBytes();
  }
  return n;
}

std::size_t TextSlots::LongestBucket() const {
  std::size_t longest = 0;
  for (std::size_t b = 0; b < slots_.bucket_count(); ++b) {
    longest = std::max(longest, slots_.bucket_size(b));
  }
  return longest;
}
