#include "util/float3.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string F3(float v) {
  char buf[kFloat3BufSize];
  FormatFloat3(v, buf);
  return buf;
}

TEST(FormatFloat3, WritesAsPrintfInTheCLocale) {
  EXPECT_EQ(F3(-1.0f), "-1.000");
  EXPECT_EQ(F3(3.5f), "3.500");
  EXPECT_EQ(F3(5.625f), "5.625");
  EXPECT_EQ(F3(16777217.0f), "16777216.000");  // through a 32-bit float
  EXPECT_EQ(F3(0.0f), "0.000");
  EXPECT_EQ(F3(-0.0001f), "-0.000");
  EXPECT_EQ(F3(-0.0f), "-0.000");  // the sign of a negative zero, as printf shows it
  EXPECT_EQ(F3(std::numeric_limits<float>::max()).size(), 43u);
  // Whatever locale the host sets, the point stays a point.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(F3(2.25f), "2.250");
    std::setlocale(LC_NUMERIC, "C");
  }
}

// The exact three-decimal form of a float, ties to even, by the general
// conversion: what the short path for ordinary magnitudes must reproduce.
std::string Exact3(float v) {
  char buf[kFloat3BufSize];
  const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                                 std::chars_format::fixed, 3).ptr;
  return std::string(buf, end);
}

TEST(FormatFloat3, RoundsEveryMagnitudeAsTheExactValue) {
  // Ties in thousandths (exact in binary) go to the even digit; values a
  // hair either side of a tie; the edges of the short path near 1e15.
  const float cases[] = {0.0625f, 0.1875f, -0.0625f, 2.0005f, 1.0005f, 0.0005f,
                         0.00049999997f, 123456.789f, 8388607.5f, 999999986991104.0f,
                         1e15f, 1.0000000199e15f, 3e20f, -7.0e-40f,
                         std::numeric_limits<float>::denorm_min()};
  for (float v : cases) EXPECT_EQ(F3(v), Exact3(v)) << v;
  // And a spread of bit patterns over every exponent and sign.
  std::uint32_t bits = 0x9E3779B9u;
  for (int i = 0; i < 200000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(F3(v), Exact3(v)) << "bits " << bits;
  }
}

}  // namespace
