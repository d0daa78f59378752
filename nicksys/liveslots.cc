// LiveSlots: appending, killing and resetting slots, keeping the Fenwick
// tree of live slots in step.
#include "nicksys/liveslots.h"

void LiveSlots::PushLive() {
  if (dead_ == 0) {
    ++slots_;
    return;
  }
  // The new node k covers the lowbit(k) slots ending at the new one: the
  // live ones among the others are a difference of two prefixes.
  const std::uint32_t k = slots_ + 1;
  const std::uint32_t node = 1 + Prefix(k - 1) - Prefix(k - (k & (0u - k)));
  live_.push_back(1);
  try {
    tree_.push_back(node);
  } catch (...) {
    live_.pop_back();
    throw;
  }
  ++slots_;
}

void LiveSlots::Kill(std::uint32_t s) {
  if (dead_ == 0) {
    // The first removal: every slot is live, so node k counts lowbit(k).
    std::vector<std::uint8_t> live(slots_, 1);
    std::vector<std::uint32_t> tree(static_cast<std::size_t>(slots_) + 1);
    for (std::uint32_t k = 1; k <= slots_; ++k) tree[k] = k & (0u - k);
    live_.swap(live);
    tree_.swap(tree);
  }
  live_[s] = 0;
  for (std::uint32_t k = s + 1; k <= slots_; k += k & (0u - k)) --tree_[k];
  ++dead_;
}

void LiveSlots::Reset(std::uint32_t n) {
  slots_ = n;
  dead_ = 0;
  std::vector<std::uint8_t>().swap(live_);
  std::vector<std::uint32_t>().swap(tree_);
}
