// ImageHash: the same answer however the bytes are split, and a different
// one for every small change a write in place could make.
#include "nicksys/imagehash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
  // Past two 1 KiB blocks, so that a piece also runs across a block's end.
  const std::string data = Bytes(2500, 7);
  const std::uint64_t whole = ImageHash::Of(data.data(), data.size());
  // Pieces around the stripe's size, single bytes, and an uneven mix.
  const std::vector<std::vector<std::size_t>> splits = {
      {1}, {7}, {31}, {32}, {33}, {63}, {64}, {65}, {999}, {1024}, {1025},
      {3, 29, 1, 64, 2, 500}, {0, 5, 0, 32}};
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
  // Bits in the first stripe, and in a later block.
  std::string data = Bytes(1100, 3);
  std::set<std::uint64_t> seen = {ImageHash::Of(data.data(), data.size())};
  for (std::size_t bit = 0; bit < data.size() * 8; bit += bit < 800 || bit >= 8200 ? 1 : 97) {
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
  // Pieces swapped: two words within a stripe, two stripes within a
  // block, two blocks; and a word moved into its neighbour's lane.
  const std::string original = Bytes(4096, 9);
  const std::uint64_t before = ImageHash::Of(original.data(), original.size());
  for (const auto& [from, to, size] : std::vector<std::array<std::size_t, 3>>{
           {0, 8, 8}, {0, 64, 64}, {64, 960, 64}, {0, 1024, 1024}, {1024, 3072, 1024}}) {
    std::string swapped = original;
    std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(from),
                     swapped.begin() + static_cast<std::ptrdiff_t>(from + size),
                     swapped.begin() + static_cast<std::ptrdiff_t>(to));
    EXPECT_NE(ImageHash::Of(swapped.data(), swapped.size()), before) << from << " <-> " << to;
  }
  // A word whose halves are swapped keeps the product of its halves.
  std::string halves = original;
  std::swap_ranges(halves.begin(), halves.begin() + 4, halves.begin() + 4);
  EXPECT_NE(ImageHash::Of(halves.data(), halves.size()), before);
}

}  // namespace
