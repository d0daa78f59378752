/*
 * Holds both bit counts to std::popcount's answers, the 64-bit one on chosen edge words first,
 * then both on pseudo-random words.
 */
#include "util/popcount.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace {

TEST(PopCount, CountsAsTheStandardLibraryDoes) {
  for (std::uint64_t x : {0ull, 1ull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                          0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull, 0x5555555555555555ull,
                          0x0123456789ABCDEFull}) {
    EXPECT_EQ(PopCount64(x), static_cast<std::uint32_t>(std::popcount(x))) << std::hex << x;
  }
  // The fixed seed repeats the same words each run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t x = random() & random();  // sparse and dense words both
    ASSERT_EQ(PopCount64(x), static_cast<std::uint32_t>(std::popcount(x))) << std::hex << x;
    // PopCount64 calls PopCount32 only where pointers are narrower than 64 bits, so other builds
    // need this direct check.
    const auto low = static_cast<std::uint32_t>(x);
    ASSERT_EQ(PopCount32(low), static_cast<std::uint32_t>(std::popcount(low))) << std::hex << low;
  }
}

}  // namespace
