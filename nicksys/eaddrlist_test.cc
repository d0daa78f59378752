// The eaddress list's byte form and the dotted IPv4 form: parsing, matching
// with wildcards, formatting, and decoding and encoding a list.
#include "nicksys/eaddrlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/dbimage.h"

namespace {

std::string Show(const Ipv4Address& a) {
  char out[kDottedSize];
  return std::string(out, FormatDotted(a, out));
}

TEST(EaddrListTest, ParsesDottedAddressesWithinTheirText) {
  struct Row {
    const char* text;
    Ipv4Address want;
  } rows[] = {
      {"10.0.0.1", {{10, 0, 0, 1}}},
      {"256.257.0.511", {{0, 1, 0, 255}}},     // low eight bits
      {"4294967297.0.0.1", {{1, 0, 0, 1}}},    // 2^32 + 1
      {"10.1", {{10, 1, 0, 0}}},               // missing parts are 0
      {"7", {{7, 0, 0, 0}}},
      {"10..", {{10, 0, 0, 0}}},               // empty parts are 0
      {"..3.4", {{0, 0, 3, 4}}},
      {"1.2.3.4.5.6", {{1, 2, 3, 4}}},         // text after part 4 ignored
      {"1.2.3.4.", {{1, 2, 3, 4}}},
      {"010.0.0.1", {{10, 0, 0, 1}}},
      {".", {{0, 0, 0, 0}}},
  };
  for (const Row& row : rows) {
    // An exact-size copy without a NUL: a read past the text would show
    // under the address sanitizer.
    const std::size_t n = std::strlen(row.text);
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), row.text, n);
    EXPECT_EQ(Show(ParseDottedAddress(std::string_view(copy.get(), n))), Show(row.want))
        << row.text;
  }
  // Digits beyond the view are not part of the address.
  EXPECT_EQ(Show(ParseDottedAddress(std::string_view("10.1999", 4))), "10.1.0.0");
}

TEST(EaddrListTest, DottedMeansDigitsAndDotsOnly) {
  for (const char* yes : {"10.0.0.1", "7", "...", "999999"}) {
    EXPECT_TRUE(IsDottedAddress(yes)) << yes;
  }
  for (const char* no : {"10.0.0.1a", "host.net", "10.0.0.-1", " 10.0.0.1", "10\t1", "\x01"}) {
    EXPECT_FALSE(IsDottedAddress(no)) << no;
  }
}

TEST(EaddrListTest, WildcardTailsMatchOnEitherSide) {
  struct Row {
    Ipv4Address p, e;
    bool match;
  } rows[] = {
      {{{10, 0, 0, 7}}, {{10, 0, 0, 7}}, true},
      {{{10, 0, 0, 7}}, {{10, 0, 0, 8}}, false},
      {{{10, 0, 0, 7}}, {{10, 0, 0, 255}}, true},          // wildcard in the list
      {{{10, 0, 255, 255}}, {{10, 0, 3, 4}}, true},        // wildcard searched for
      {{{10, 9, 9, 9}}, {{10, 255, 255, 255}}, true},
      {{{11, 9, 9, 9}}, {{10, 255, 255, 255}}, false},
      {{{255, 255, 255, 255}}, {{10, 1, 1, 1}}, false},    // octet 1 never wild
      {{{255, 255, 255, 255}}, {{255, 1, 1, 1}}, true},
      {{{10, 255, 3, 4}}, {{10, 7, 3, 4}}, false},         // 255 then a value
      {{{10, 1, 255, 7}}, {{10, 1, 9, 7}}, false},
      {{{10, 1, 255, 7}}, {{10, 1, 255, 7}}, true},
      {{{10, 1, 2, 255}}, {{10, 1, 3, 255}}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AddressMatches(row.p, row.e), row.match) << Show(row.p) << " ~ " << Show(row.e);
  }
}

TEST(EaddrListTest, FormatsOctetsInDecimal) {
  EXPECT_EQ(Show({{0, 0, 0, 0}}), "0.0.0.0");
  EXPECT_EQ(Show({{255, 255, 255, 255}}), "255.255.255.255");
  EXPECT_EQ(Show({{10, 100, 9, 99}}), "10.100.9.99");
}

TEST(EaddrListTest, DecodeAndEncodeKeepEveryByte) {
  // IPv4 entries with zero octets and with an odd last byte, an empty text,
  // a text with the byte 1 inside it.
  std::string odd = Ipv4Entry(1, 2, 3, 4);
  odd[5] = 7;
  const std::string bytes = std::string("\x05", 1) + Ipv4Entry(10, 0, 0, 1) +
                            std::string("\0", 1) + odd + std::string("a\x01z\0", 4) +
                            Ipv4Entry(0, 0, 0, 0);
  ASSERT_EQ(MeasureEaddrList(reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size()),
            bytes.size());
  EaddrList list = DecodeEaddrList(bytes.data());
  ASSERT_EQ(list.count, 5u);
  EXPECT_TRUE(IsIpv4Entry(list.entry[0]));
  EXPECT_EQ(Show(EntryAddress(list.entry[0])), "10.0.0.1");
  EXPECT_EQ(EntryText(list.entry[1]), "");
  EXPECT_EQ(EntryText(list.entry[3]), "a\x01z");
  EXPECT_EQ(list.Encode(), bytes);
  EXPECT_EQ(list.EncodedSize(), bytes.size());

  list.RemoveAt(0);
  const Ipv4EntryBytes added(Ipv4Address{{9, 8, 7, 255}});
  list.Append(added.view());
  EXPECT_EQ(list.Encode(), std::string("\x05\0", 2) + odd + std::string("a\x01z\0", 4) +
                               Ipv4Entry(0, 0, 0, 0) + Ipv4Entry(9, 8, 7, 255));
  EXPECT_EQ(DecodeEaddrList(std::string(1, '\0').c_str()).Encode(), std::string(1, '\0'));
}

}  // namespace
