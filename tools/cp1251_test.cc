// The Windows-1251 table both ways over all 256 bytes, and UTF-8 input that
// is ill-formed or has characters outside the code page.
#include "tools/cp1251.h"

#include <gtest/gtest.h>

#include <set>

#include "vocab/statcatalogue.h"

namespace {

TEST(Cp1251Test, EveryByteButOneRoundTripsThroughUtf8) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string utf8;
    std::size_t bad = 99;
    if (b == 0x98) {
      EXPECT_TRUE(Cp1251ToCodePoint(0x98) == kNoCodePoint);
      EXPECT_FALSE(Cp1251ToUtf8("ab" + byte, &utf8, &bad));
      EXPECT_EQ(bad, 2u);
      continue;
    }
    ASSERT_TRUE(Cp1251ToUtf8(byte, &utf8, &bad)) << "byte " << b;
    const char32_t cp = Cp1251ToCodePoint(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares its code point";
    EXPECT_EQ(CodePointToCp1251(cp), b);
    std::string back;
    char32_t bad_cp = 0;
    ASSERT_TRUE(Utf8ToCp1251(utf8, &back, &bad, &bad_cp)) << "byte " << b;
    EXPECT_EQ(back, byte) << "byte " << b;
    if (b < 0x80) {
      EXPECT_EQ(static_cast<unsigned>(cp), static_cast<unsigned>(b));
    }
    if (b >= 0xC0) {
      EXPECT_EQ(static_cast<unsigned>(cp), 0x410u + (b - 0xC0)) << "the alphabet A to ya";
    }
  }
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp1251Test, TheIrregularBytesHaveTheirCharacters) {
  const struct {
    unsigned char byte;
    char32_t cp;
  } cases[] = {
      {0x80, 0x0402}, {0x88, 0x20AC}, {0x96, 0x2013}, {0x99, 0x2122}, {0xA0, 0x00A0},
      {0xA5, 0x0490}, {0xA8, 0x0401}, {0xAD, 0x00AD}, {0xB2, 0x0406}, {0xB8, 0x0451},
      {0xB9, 0x2116}, {0xBF, 0x0457},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(Cp1251ToCodePoint(c.byte)), static_cast<unsigned>(c.cp))
        << "byte " << int{c.byte};
  }
  // A catalogue comment reads as Russian in UTF-8.
  char buf[kStatCommentBufSize];
  std::string utf8;
  std::size_t bad = 0;
  ASSERT_TRUE(Cp1251ToUtf8(StatComment("numgames", buf), &utf8, &bad));
  EXPECT_EQ(utf8, "кол-во игр");
}

TEST(Cp1251Test, Utf8WithoutAByteIsReportedWhereItStands) {
  const struct {
    std::string text;
    std::size_t at;
    char32_t cp;
  } cases[] = {
      {"ab\xE4\xB8\xAD", 2, 0x4E2D},            // a CJK character
      {"\xC3\xA4", 0, 0xE4},                    // a-umlaut: not in the code page
      {"x\xC2\x98", 1, 0x98},                   // U+0098, the unassigned byte's C1 twin
      {"\xF0\x9F\x98\x80!", 0, 0x1F600},        // outside the BMP
      {"ok\xC0\xAF", 2, kNoCodePoint},          // overlong
      {"\xED\xA0\x80", 0, kNoCodePoint},        // a surrogate
      {"\xE2\x82", 0, kNoCodePoint},            // cut short
      {"\x80", 0, kNoCodePoint},                // a lone continuation byte
  };
  for (const auto& c : cases) {
    std::string out;
    std::size_t at = 99;
    char32_t cp = 0;
    EXPECT_FALSE(Utf8ToCp1251(c.text, &out, &at, &cp)) << c.text;
    EXPECT_EQ(at, c.at) << c.text;
    EXPECT_EQ(static_cast<unsigned>(cp), static_cast<unsigned>(c.cp)) << c.text;
  }
}

// A text that is no UTF-8 shows one U+FFFD for each maximal subpart, the
// longest start of a well-formed sequence (at least one byte), as Unicode
// recommends and browsers and Python's codecs do: a character cut short is
// one replacement, a byte no sequence can hold is one each.
TEST(Cp1251Test, ShowTextReplacesEachMaximalSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"\xE2\x82", r},                      // the euro sign cut short
      {"\xE2\x82" "A", r + "A"},
      {"a\xF0\x9F\x98", "a" + r},            // four bytes cut after three
      {"\xF0\x9F" "A\x80", r + "A" + r},
      {"\xC2", r},
      {"\xE0\xA0", r},
      {"\xC0\xAF", r + r},                   // overlong: C0 starts nothing
      {"\xE0\x80", r + r},                   // overlong: E0 needs A0 to BF next
      {"\xED\xA0\x80", r + r + r},           // a surrogate: ED needs 80 to 9F
      {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
      {"\xFF\x80", r + r},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},  // whole ones stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShowText(TextEncoding::kUtf8, c.bytes), c.shown) << DisplayUtf8(c.bytes);
    EXPECT_EQ(ShowReadableText(TextEncoding::kUtf8, c.bytes), c.shown) << DisplayUtf8(c.bytes);
  }
}

TEST(Cp1251Test, DisplayTextKeepsAnyTextOnOneLine) {
  EXPECT_EQ(DisplayText("\xC1\xEE\xE1 a\\b\n\x98"), "Боб a\\\\b\\x0A\\x98");
  EXPECT_EQ(DisplayUtf8("Боб\r"), "Боб\\x0D");
}

// C1 control characters (U+0080 to U+009F: U+009B is a terminal's CSI) are
// escaped as C0 ones are, and a byte that is no UTF-8 shows as itself.
TEST(Cp1251Test, DisplayEscapesC1ControlsAndBytesThatAreNoCharacter) {
  EXPECT_EQ(DisplayUtf8("a\xC2\x80" "b\xC2\x9B[2Jc\xC2\x9F"), "a\\x80b\\x9B[2Jc\\x9F");
  EXPECT_EQ(DisplayUtf8("\xC2\xA0\xC2\xA9"), "\xC2\xA0\xC2\xA9");  // U+00A0, U+00A9 stay
  EXPECT_EQ(DisplayUtf8("\xC2\x85" "a"), "\\x85a");
  EXPECT_EQ(DisplayUtf8("x\x85y\xC2"), "x\\x85y\\xC2");             // no UTF-8
  EXPECT_EQ(DisplayUtf8("\x7F"), "\\x7F");
  // Windows-1251 has no C1 character: its bytes 0x80 to 0x9F are letters
  // and signs (0x98 aside).
  EXPECT_EQ(DisplayText("\x85\x9B"), "…›");
}

TEST(Cp1251Test, DisplayShowsALongTextByItsStartAndLength) {
  const std::string exact(kShownChars, 'a');
  EXPECT_EQ(DisplayText(exact), exact);
  EXPECT_EQ(QuotedText(exact), "\"" + exact + "\"");
  const std::string longer = exact + "b";
  EXPECT_EQ(DisplayText(longer), exact + "... (101 bytes)");
  EXPECT_EQ(QuotedText(longer), "\"" + exact + "\"... (101 bytes)");
  // Characters are counted, bytes are told: 150 Cyrillic letters of UTF-8.
  std::string cyrillic;
  for (int i = 0; i < 150; ++i) cyrillic += "\xD0\x96";
  std::string shown;
  for (std::size_t i = 0; i < kShownChars; ++i) shown += "\xD0\x96";
  EXPECT_EQ(QuotedUtf8(cyrillic), "\"" + shown + "\"... (300 bytes)");
  const std::string huge(5000000, '\n');
  EXPECT_LT(DisplayText(huge).size(), 4 * kShownChars + 32);
  EXPECT_LT(DisplayUtf8(huge).size(), 4 * kShownChars + 32);
}

}  // namespace
