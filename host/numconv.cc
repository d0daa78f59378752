// Locale-independent number conversion for the command boundary.
#include "host/numconv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

std::int32_t ReadInt(const char* text) {
  while (IsCSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  // Unsigned arithmetic wraps by definition: the low 32 bits of the value.
  std::uint32_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(*text++ - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);  // modular since C++20
}

double ReadFraction(const char* text) {
  while (IsCSpace(*text)) ++text;
  const char* end = text + std::strlen(text);
  // from_chars takes no leading '+'; a sign after it is no number.
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = (*text == '-');
    ++text;
    if (*text == '+' || *text == '-') return 0.0;
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text, end, value);
  if (ptr == text) return 0.0;  // no number at all
  if (ec == std::errc::result_out_of_range) {
    // Like strtod: overflow gives infinity, underflow zero. from_chars
    // leaves `value` untouched then, so decide by the exponent's sign.
    const char* e = std::strpbrk(text, "eE");
    value = (e && e < ptr && e[1] == '-') ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

std::size_t FormatInt(std::int64_t value, char* out) {
  auto [ptr, ec] = std::to_chars(out, out + 20, value);
  (void)ec;  // 20 bytes hold every 64-bit value
  *ptr = '\0';
  return static_cast<std::size_t>(ptr - out);
}
