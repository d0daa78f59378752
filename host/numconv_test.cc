/*
 * Checks the number conversions at their edges: tables of text and expected value drive the two
 * readers, and a failing row prints its text.
 */
#include "host/numconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

TEST(ReadInt, ReadsLeadingDecimalAndWrapsToThirtyTwoBits) {
  // The sign is applied after the wrap: in "-4294967297" the digits wrap to 1, which then becomes
  // -1.
  const struct {
    const char* text;
    std::int32_t want;
  } cases[] = {
      {"42", 42},          {"  -17xyz", -17},      {"+8", 8},
      {"\t\n 5", 5},       {"abc", 0},             {"", 0},
      {"-", 0},            {"--3", 0},             {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},             {"4294967301", 5},
      {"-4294967297", -1}, {"99999999999999999999", 1661992959},
      {"12 34", 12},       {"0x1F", 0},            {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadInt(c.text), c.want) << c.text;
}

TEST(ReadFraction, ReadsDecimalNumbersAndZeroForText) {
  const struct {
    const char* text;
    double want;
  } cases[] = {
      {"0.1", 0.1}, {" -2.5e1", -25.0}, {"+3", 3.0}, {".5", 0.5},
      {"abc", 0.0}, {"", 0.0},          {"1.5x", 1.5}, {"+-1", 0.0},
      {"1e-999", 0.0},  // underflow is zero, as strtod gives
  };
  // Exact comparison works because from_chars rounds to the nearest double, as the literals here
  // do.
  for (const auto& c : cases) EXPECT_EQ(ReadFraction(c.text), c.want) << c.text;
  EXPECT_TRUE(std::isinf(ReadFraction("1e999")));
  // NaN equals nothing, itself included, so it cannot be a table row.
  EXPECT_TRUE(std::isnan(ReadFraction("nan")));
}

TEST(FormatInt, WritesSignedDecimal) {
  // Must hold at least 21 bytes: up to 20 characters and the NUL.
  char buf[24];
  FormatInt(-2147483648LL, buf);
  EXPECT_STREQ(buf, "-2147483648");
  FormatInt(0, buf);
  EXPECT_STREQ(buf, "0");
}

}  // namespace
