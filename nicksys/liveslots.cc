// LiveSlots: appending, killing, finding the slot of an index and
// resetting, keeping the Fenwick tree of the words' live counts in step.
#include "nicksys/liveslots.h"

namespace {

// Position of the set bit of rank `r` (0-based, from bit 0) in `word`.
// REQUIRES: r < popcount(word).
std::uint32_t SelectBit(std::uint64_t word, std::uint32_t r) {
  std::uint32_t at = 0;
  for (std::uint32_t width = 32; width != 0; width >>= 1) {
    const std::uint64_t low = (word >> at) & ((std::uint64_t{1} << width) - 1);
    const auto count = PopCount64(low);
    if (r >= count) {
      r -= count;
      at += width;
    }
  }
  return at;
}

}  // namespace

void LiveSlots::PushLive() {
  if (dead_ == 0) {
    ++slots_;
    return;
  }
  const std::uint32_t s = slots_;
  if ((s & 63) == 0) {
    // A new word, empty for now: its node covers the lowbit(k) words ending
    // at it, whose live count is a difference of two prefixes.
    const auto k = static_cast<std::uint32_t>(words_.size() + 1);
    const std::uint32_t node = Prefix(k - 1) - Prefix(k - (k & (0u - k)));
    words_.push_back(0);
    try {
      tree_.push_back(node);
    } catch (...) {
      words_.pop_back();
      throw;
    }
  }
  words_[s >> 6] |= std::uint64_t{1} << (s & 63);
  Add(s >> 6, 1);
  ++slots_;
}

void LiveSlots::Kill(std::uint32_t s) {
  if (dead_ == 0) {
    // The first removal: every slot is live.
    const std::uint32_t count = (slots_ + 63) / 64;
    std::vector<std::uint64_t> words(count, ~std::uint64_t{0});
    std::vector<std::uint32_t> tree(static_cast<std::size_t>(count) + 1, 0);
    if ((slots_ & 63) != 0) words[count - 1] = (std::uint64_t{1} << (slots_ & 63)) - 1;
    for (std::uint32_t k = 1; k <= count; ++k) {
      tree[k] += PopCount64(words[k - 1]);
      const std::uint32_t up = k + (k & (0u - k));
      if (up <= count) tree[up] += tree[k];
    }
    words_.swap(words);
    tree_.swap(tree);
  }
  words_[s >> 6] &= ~(std::uint64_t{1} << (s & 63));
  Add(s >> 6, 0u - 1u);  // wraps: minus one
  ++dead_;
}

std::uint32_t LiveSlots::SlotAt(std::uint32_t index) const {
  if (dead_ == 0) return index;
  // Descend the tree to the word holding the wanted slot: the longest run
  // of words whose live count is at most `index`.
  const auto words = static_cast<std::uint32_t>(words_.size());
  std::uint32_t at = 0;
  std::uint32_t left = index;
  for (std::uint32_t step = std::bit_floor(words); step != 0; step >>= 1) {
    const std::uint32_t next = at + step;
    if (next <= words && tree_[next] <= left) {
      at = next;
      left -= tree_[next];
    }
  }
  return at * 64 + SelectBit(words_[at], left);
}

void LiveSlots::Reset(std::uint32_t n) {
  slots_ = n;
  dead_ = 0;
  std::vector<std::uint64_t>().swap(words_);
  std::vector<std::uint32_t>().swap(tree_);
}
