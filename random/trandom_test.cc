// TRandom: the bounds arithmetic, the generator's range and repeatable seeds.
#include "random/trandom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Counts of each value drawn `draws` times from [low, high].
std::map<std::int32_t, int> Histogram(TRandom& random, std::int32_t low,
                                      std::int32_t high, int draws) {
  random.SetRange(low, high);
  std::map<std::int32_t, int> counts;
  for (int i = 0; i < draws; ++i) ++counts[random.Draw()];
  return counts;
}

TEST(TRandomTest, NewObjectDrawsBetweenOneAndOne) {
  TRandom random;                      // seeded from the clock
  for (int i = 0; i < 10; ++i) EXPECT_EQ(random.Draw(), 1);
}

TEST(TRandomTest, GeneratorIsMt19937WithoutTheTopBit) {
  // The standard fixes mt19937's sequence: with seed 5489 its first value is
  // 3499211612 and its 10000th is 4123659995. Bounds 0 and 2^31 - 1 wrap n
  // to -2^31, so a draw answers the generator's value itself.
  TRandom random(5489);
  random.SetRange(0, kMax);
  EXPECT_EQ(random.Draw(), 3499211612u & 0x7FFFFFFF);
  for (int i = 2; i < 10000; ++i) random.Draw();
  EXPECT_EQ(random.Draw(), 4123659995u & 0x7FFFFFFF);
}

TEST(TRandomTest, GeneratorCoversBothHalvesOf31Bits) {
  TRandom random(1);
  random.SetRange(0, kMax);
  std::int32_t lowest = kMax, highest = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t r = random.Draw();
    ASSERT_GE(r, 0);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_LT(lowest, 1 << 24);
  EXPECT_GT(highest, kMax - (1 << 24));
}

TEST(TRandomTest, SameSeedSameSequence) {
  TRandom a(42), b(42), c(43);
  a.SetRange(1, 1000000);
  b.SetRange(1, 1000000);
  c.SetRange(1, 1000000);
  std::vector<std::int32_t> sa, sb, sc;
  for (int i = 0; i < 20; ++i) {
    sa.push_back(a.Draw());
    sb.push_back(b.Draw());
    sc.push_back(c.Draw());
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  a.Seed(42);                          // restarts, the bounds stay
  EXPECT_EQ(a.Draw(), sb[0]);
}

TEST(TRandomTest, BoundsTable) {
  // {low, high, least, most}: every draw lies in [least, most] and, for
  // ranges of a few values, each of them is drawn.
  struct Row { std::int32_t low, high, least, most; } rows[] = {
      {5, 5, 5, 5},
      {1, 6, 1, 6},
      {-3, 3, -3, 3},
      {5, 4, 5, 5},                    // one below: n = 0
      {10, 0, 10, 18},                 // n = -9: from the minimum upwards
      {0, -3, 0, 1},                   // n = -2
      {kMin, kMax, kMin, kMin},        // all 2^32 values: n wraps to 0
      {kMax, kMax, kMax, kMax},
      {kMin, kMin, kMin, kMin},
      {kMin, kMin + 2, kMin, kMin + 2},
      {kMax - 2, kMax, kMax - 2, kMax},
  };
  TRandom random(3);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.low << " " << r.high);
    const auto counts = Histogram(random, r.low, r.high, 2000);
    EXPECT_EQ(counts.begin()->first, r.least);
    EXPECT_EQ(counts.rbegin()->first, r.most);
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(
                                 std::int64_t{r.most} - r.least + 1));
  }
}

TEST(TRandomTest, SumsPastTheTopWrapWithoutOverflow) {
  // high more than one below low, where low + offset passes 2^31 - 1: the
  // values run upwards from low and wrap to the bottom of the range, as
  // two's-complement hardware computes them (checked under UBSan).
  TRandom random(5);
  auto counts = Histogram(random, kMax, kMin, 2000);   // n wraps to 2
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts.begin()->first, kMin);
  EXPECT_EQ(counts.rbegin()->first, kMax);
  random.SetRange(kMax, 0);                            // n = -(2^31 - 2)
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t up = static_cast<std::uint32_t>(random.Draw()) -
                             static_cast<std::uint32_t>(kMax);
    ASSERT_LT(up, 2147483646u);
  }
}

TEST(TRandomTest, DieIsRoughlyFair) {
  TRandom random(2024);
  const auto counts = Histogram(random, 1, 6, 60000);
  ASSERT_EQ(counts.size(), 6u);
  for (const auto& [value, count] : counts) {
    EXPECT_NEAR(count, 10000, 500) << value;
  }
}

}  // namespace
