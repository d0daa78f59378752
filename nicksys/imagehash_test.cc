// ImageHash: the same answer however the bytes are split, and a different
// one for every small change a write in place could make.
#include "nicksys/imagehash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

TEST(ImageHashTest, TheSplitOfTheBytesChangesNothing) {
  const std::string data = Bytes(1000, 7);
  const std::uint64_t whole = ImageHash::Of(data.data(), data.size());
  // Pieces around the stripe's size, single bytes, and an uneven mix.
  const std::vector<std::vector<std::size_t>> splits = {
      {1}, {7}, {31}, {32}, {33}, {64}, {999}, {3, 29, 1, 64, 2, 500}, {0, 5, 0, 32}};
  for (const auto& pattern : splits) {
    ImageHash h;
    std::size_t at = 0;
    for (std::size_t i = 0; at < data.size(); ++i) {
      const std::size_t n = std::min(pattern[i % pattern.size()], data.size() - at);
      h.Update(data.data() + at, n);
      at += n;
      if (i % 3 == 0) h.Digest();  // a look midway changes nothing either
    }
    EXPECT_EQ(h.Digest(), whole) << "split starting " << pattern[0];
    EXPECT_EQ(h.length(), data.size());
  }
}

TEST(ImageHashTest, EveryBitFlippedAndEveryLengthGivesAnotherHash) {
  std::string data = Bytes(100, 3);
  std::set<std::uint64_t> seen = {ImageHash::Of(data.data(), data.size())};
  for (std::size_t bit = 0; bit < data.size() * 8; ++bit) {
    data[bit / 8] = static_cast<char>(data[bit / 8] ^ (1 << (bit % 8)));
    EXPECT_TRUE(seen.insert(ImageHash::Of(data.data(), data.size())).second) << "bit " << bit;
    data[bit / 8] = static_cast<char>(data[bit / 8] ^ (1 << (bit % 8)));
  }
  // A file cut short or grown by zeros (a write in place that kept the
  // rest) is another file, at every length.
  const std::string zeros(200, '\0');
  for (std::size_t n = 0; n <= zeros.size(); ++n) {
    EXPECT_TRUE(seen.insert(ImageHash::Of(zeros.data(), n)).second) << n << " zeros";
  }
  // Two words swapped within a stripe.
  std::string swapped = Bytes(64, 9);
  const std::uint64_t before = ImageHash::Of(swapped.data(), swapped.size());
  std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
  EXPECT_NE(ImageHash::Of(swapped.data(), swapped.size()), before);
}

}  // namespace
