// The number of set bits of a word, without a library call: std::popcount
// is one where the processor's baseline has no instruction for it (x86-64
// and i686 builds without -mpopcnt), and the record index counts bits in
// every lookup.
#ifndef NICKSYS_UTIL_POPCOUNT_H_
#define NICKSYS_UTIL_POPCOUNT_H_

#include <cstdint>

constexpr std::uint32_t PopCount32(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

constexpr std::uint32_t PopCount64(std::uint64_t x) {
  if constexpr (sizeof(void*) < sizeof(std::uint64_t)) {
    // Two halves: a 32-bit processor multiplies 32 bits at a time.
    return PopCount32(static_cast<std::uint32_t>(x)) + PopCount32(static_cast<std::uint32_t>(x >> 32));
  } else {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
  }
}

#endif  // NICKSYS_UTIL_POPCOUNT_H_
