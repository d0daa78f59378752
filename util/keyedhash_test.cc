#include "util/keyedhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "util/asciifold.h"

namespace {

TEST(KeyedHash, SipHashGivesThePublishedValues) {
  // SipHash-2-4 with the key 00 01 .. 0f over the messages 00 01 .. (n-1),
  // from the reference implementation's vectors (github.com/veorq/SipHash).
  const SipKey key{0x0706050403020100u, 0x0f0e0d0c0b0a0908u};
  char message[64];
  for (int i = 0; i < 64; ++i) message[i] = static_cast<char>(i);
  const struct {
    std::size_t length;
    std::uint64_t want;
  } vectors24[] = {{0, 0x726fdb47dd0e0e31u},  {1, 0x74f839c593dc67fdu}, {7, 0xab0200f58b01d137u},
                   {8, 0x93f5f5799a932462u},  {15, 0xa129ca6149be45e5u}, {16, 0x3f2acc7f57c29bdbu},
                   {63, 0x958a324ceb064572u}};
  for (const auto& v : vectors24) {
    EXPECT_EQ((SipHash<2, 4, false>(key, std::string_view(message, v.length))), v.want)
        << v.length << " bytes";
  }
  // SipHash-1-3 under the zero key, as the Rust crate digest-sip_hash tests it.
  const SipKey zero{0, 0};
  EXPECT_EQ((SipHash<1, 3, false>(zero, "")), 0xd1fba762150c532cu);
  EXPECT_EQ((SipHash<1, 3, false>(zero, "siphash")), 0x8264ceeccb16bcbeu);
  EXPECT_EQ((SipHash<1, 3, false>(zero, "digest-sip_hash")), 0xce31007e34130c0au);
  // HalfSipHash-2-4 with a 32-bit answer, the key 00 01 .. 07, from the same
  // reference's vectors: every tail length, and a whole word and more.
  const SipKey half{0x0706050403020100u, 0};
  const std::uint32_t vectors_half[] = {0x5b9f35a9, 0xb85a4727, 0x03a662fa, 0x04e7fe8a, 0x89466e2a,
                                        0x69b6fac5, 0x23fc6358, 0xc563cf8b, 0x8f84b8d0};
  for (std::size_t length = 0; length < std::size(vectors_half); ++length) {
    EXPECT_EQ((HalfSipHash<2, 4, false>(half, std::string_view(message, length))),
              vectors_half[length])
        << length << " bytes";
  }
}

// Both word sizes fold the same letters: the one an index uses is one of
// them, whatever the build.
TEST(KeyedHash, BothWordSizesHashTextsEqualBarLetterCaseAlike) {
  const SipKey key{0x0123456789abcdefu, 0xfedcba9876543210u};
  for (const char* t : {"", "A", "Ann", "ANNA", "AnnaB", "A longer Name, 20+ letters"}) {
    std::string lower = t;
    for (char& c : lower) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    EXPECT_EQ((SipHash<1, 3, true>(key, t)), (SipHash<1, 3, true>(key, lower))) << t;
    EXPECT_EQ((HalfSipHash<1, 3, true>(key, t)), (HalfSipHash<1, 3, true>(key, lower))) << t;
    if (lower != t) {
      EXPECT_NE((HalfSipHash<1, 3, false>(key, t)), (HalfSipHash<1, 3, false>(key, lower))) << t;
    }
  }
}

TEST(KeyedHash, FoldsEightBytesAsFoldAsciiFoldsEach) {
  for (int b = 0; b < 256; ++b) {
    for (int at = 0; at < 8; ++at) {
      // The byte at one place among neighbours that test the carries.
      for (std::uint64_t around : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{0x5A5A5A5A5A5A5A5Au},
                                   std::uint64_t{0x4040404040404040u}}) {
        // Clears the place, then puts b there: b = 0x41 at place 1 among all-ones neighbours gives
        // 0xFFFFFFFFFFFF41FF.
        std::uint64_t word = around & ~(0xFFull << (8 * at));
        word |= static_cast<std::uint64_t>(b) << (8 * at);
        std::uint64_t want = 0;
        for (int k = 0; k < 8; ++k) {
          want |= static_cast<std::uint64_t>(FoldAscii(static_cast<unsigned char>(word >> (8 * k)))) << (8 * k);
        }
        ASSERT_EQ(FoldAscii8(word), want) << "byte " << b << " at " << at;
      }
    }
  }
}

TEST(KeyedHash, TextsEqualBarLetterCaseHashAlike) {
  std::mt19937 gen(11);
  for (int t = 0; t < 2000; ++t) {
    std::string a(gen() % 40, '\0');
    for (char& c : a) c = static_cast<char>(gen() % 256);
    std::string b = a;
    for (char& c : b) {
      // The second line sees the result of the first, so an `a` raised here may be lowered again
      // and ends as `A` about one time in four.
      if (gen() % 2 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (gen() % 2 == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    ASSERT_TRUE(EqualsNoCase(a, b));
    ASSERT_EQ(KeyedHashNoCase(a), KeyedHashNoCase(b)) << t;
  }
  // Bytes of 128 and above compare exactly, so they hash apart.
  EXPECT_NE(KeyedHashNoCase("\xC0"), KeyedHashNoCase("\xE0"));
  // The explicit length keeps the NUL in the view; a plain literal would end before it and equal
  // "ab".
  EXPECT_NE(KeyedHashNoCase("ab"), KeyedHashNoCase(std::string_view("ab\0", 3)));
}

// The indexes hash under the process's key, which is no fixed one.
TEST(KeyedHash, TheIndexesHashUnderTheProcessKey) {
  const SipKey& key = ProcessHashKey();
  EXPECT_TRUE(key.k0 != 0 || key.k1 != 0);
  for (const char* text : {"", "Ann", "a longer name of a player"}) {
    EXPECT_EQ(KeyedHashNoCase(text), (IndexHash<true>(key, text))) << text;
    EXPECT_NE(KeyedHashNoCase(text), (IndexHash<true>(SipKey{0, 0}, text))) << text;
    EXPECT_EQ(KeyedHashExact(text), (IndexHash<false>(key, text))) << text;
  }
}

}  // namespace
