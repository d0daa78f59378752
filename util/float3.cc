// The three-decimal form of a float: a short exact path for ordinary
// magnitudes, the general conversion for the rest.
#include "util/float3.h"

#include <charconv>
#include <cmath>
#include <cstdint>

std::size_t FormatFloat3(float value, char* out) {
  const double wide = value;
  // A float has 24 significant bits and 1000 needs 10, so |value| * 1000 is
  // exact in a double: rounding it to an integer, ties to even as "%.3f"
  // rounds the exact value, gives the three decimals without the general
  // conversion, which costs several times as much. Beyond 1e15 (integers
  // all) and for NaN and infinities the general conversion answers.
  const double magnitude = std::fabs(wide);
  if (magnitude < 1e15) {
    const double scaled = magnitude * 1000.0;
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    const auto thousandths = static_cast<std::uint64_t>(whole);
    char* p = out;
    if (std::signbit(wide)) *p++ = '-';
    p = std::to_chars(p, p + 20, thousandths / 1000).ptr;
    const auto frac = static_cast<unsigned>(thousandths % 1000);
    p[0] = '.';
    p[1] = static_cast<char>('0' + frac / 100);
    p[2] = static_cast<char>('0' + frac / 10 % 10);
    p[3] = static_cast<char>('0' + frac % 10);
    p[4] = '\0';
    return static_cast<std::size_t>(p + 4 - out);
  }
  auto [ptr, ec] = std::to_chars(out, out + kFloat3BufSize - 1, wide,
                                 std::chars_format::fixed, 3);
  if (ec != std::errc()) ptr = out;  // cannot happen for a float's range
  *ptr = '\0';
  return static_cast<std::size_t>(ptr - out);
}
