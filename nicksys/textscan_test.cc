#include "nicksys/textscan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// What the scans must give, a byte at a time: the starts of the texts taken
// and the bytes they fill.
struct Taken {
  std::vector<std::size_t> starts;
  std::size_t used = 0;
  std::uint32_t left = 0;
};

Taken Reference(const std::string& bytes, std::uint32_t want) {
  Taken t;
  std::size_t next = 0;
  for (std::size_t i = 0; i < bytes.size() && want > 0; ++i) {
    if (bytes[i] != '\0') continue;
    t.starts.push_back(next);
    next = i + 1;
    --want;
  }
  t.used = next;
  t.left = want;
  return t;
}

void ExpectScansAgree(const std::string& bytes, std::uint32_t want) {
  SCOPED_TRACE(::testing::Message() << bytes.size() << " bytes, want " << want);
  const Taken expected = Reference(bytes, want);
  Taken took;
  took.left = want;
  took.used = TakeTexts(bytes.data(), bytes.size(), &took.left,
                        [&](std::size_t at) { took.starts.push_back(at); });
  EXPECT_EQ(took.starts, expected.starts);
  EXPECT_EQ(took.used, expected.used);
  EXPECT_EQ(took.left, expected.left);
  std::uint32_t left = want;
  EXPECT_EQ(SkipTexts(bytes.data(), bytes.size(), &left), expected.used);
  EXPECT_EQ(left, expected.left);
}

TEST(TextScan, AgreesWithAByteAtATimeScan) {
  // Bytes that only look like NUL to a careless mask (0x80, 0xFF, 0x01),
  // runs of NULs, no NUL at all, and every length around a word's.
  const std::vector<std::string> cases = {
      "",
      std::string(1, '\0'),
      std::string(17, '\0'),
      "abc",
      std::string("\x80\xFF\x01\x7F\x80\x80\x80\x80\x80", 9),
      std::string("\x80\0\xFF\0\x01\0\x7F\0", 8),
      std::string("a\0bb\0ccc\0dddd\0eeeee\0ffffff\0ggggggg\0hhhhhhhh\0", 44),
      std::string("12345678\0tail without end", 25),
  };
  for (const std::string& c : cases) {
    for (std::uint32_t want : {0u, 1u, 2u, 7u, 8u, 9u, 100u}) ExpectScansAgree(c, want);
  }
  // Random texts of the lengths a section holds: mostly empty, some long.
  std::mt19937 random(20240917);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int texts = static_cast<int>(random() % 40);
    for (int k = 0; k < texts; ++k) {
      const auto length = static_cast<unsigned>(random() % 3 == 0 ? random() % 30 : 0);
      for (unsigned i = 0; i < length; ++i) bytes.push_back(static_cast<char>(1 + random() % 255));
      bytes.push_back('\0');
    }
    if (random() % 2 == 0) bytes += "cut";
    ExpectScansAgree(bytes, static_cast<std::uint32_t>(random() % (texts + 3)));
  }
}

}  // namespace
