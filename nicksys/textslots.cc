// TextSlots: adding and removing slots in order, and the comparison the
// invariant check makes.
#include "nicksys/textslots.h"

#include <algorithm>

void TextSlots::Add(std::string_view text, std::uint32_t s) {
  if (text.empty()) return;
  auto it = slots_.find(text);
  if (it == slots_.end()) {
    std::vector<std::uint32_t> one(1, s);
    slots_.emplace(text, std::move(one));
    return;
  }
  std::vector<std::uint32_t>& slots = it->second;
  slots.insert(std::upper_bound(slots.begin(), slots.end(), s), s);
}

void TextSlots::Remove(std::string_view text, std::uint32_t s) {
  if (text.empty()) return;
  const auto it = slots_.find(text);
  if (it == slots_.end()) return;
  std::vector<std::uint32_t>& slots = it->second;
  const auto at = std::lower_bound(slots.begin(), slots.end(), s);
  if (at != slots.end() && *at == s) slots.erase(at);
  if (slots.empty()) slots_.erase(it);
}

bool TextSlots::SameAs(const TextSlots& other) const {
  // By lookup: a key keeps the letters it was first added with.
  if (slots_.size() != other.slots_.size()) return false;
  for (const auto& [text, slots] : slots_) {
    const auto it = other.slots_.find(text);
    if (it == other.slots_.end() || it->second != slots) return false;
  }
  return true;
}
