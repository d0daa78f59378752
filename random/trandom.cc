// TRandom: bounds arithmetic in 32-bit wrap, done in unsigned types so that
// no pair of bounds overflows a signed integer.
#include "random/trandom.h"

#include <ctime>

namespace {

// Seconds since 1970 fit in 32 bits until 2106; the low bits serve as seed.
std::uint32_t ClockSeed() {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(std::time(nullptr)));
}

}  // namespace

TRandom::TRandom() : generator_(ClockSeed()) {}

TRandom::TRandom(std::uint32_t seed) : generator_(seed) {}

void TRandom::Seed(std::uint32_t seed) { generator_.seed(seed); }

void TRandom::SetRange(std::int32_t low, std::int32_t high) {
  low_ = low;
  high_ = high;
}

std::int32_t TRandom::Next() {
  return static_cast<std::int32_t>(generator_() & 0x7FFFFFFFu);
}

std::int32_t TRandom::Draw() {
  const std::uint32_t low = static_cast<std::uint32_t>(low_);
  const std::int32_t n = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(high_) - low + 1u);
  if (n == 0) return low_;
  // r is never negative, so the remainder lies in 0 .. |n| - 1 for either
  // sign of n; 64 bits keep n = -2^31 clear of any overflow.
  const std::int64_t offset = std::int64_t{Next()} % n;
  return static_cast<std::int32_t>(low + static_cast<std::uint32_t>(offset));
}
