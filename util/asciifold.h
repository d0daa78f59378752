// Case-insensitive text comparison in the one form the library uses: the
// ASCII letters a-z and A-Z are folded, every other byte (128 and above
// included) compares exactly. Locale-independent by construction.
#ifndef NICKSYS_UTIL_ASCIIFOLD_H_
#define NICKSYS_UTIL_ASCIIFOLD_H_

#include <cstddef>
#include <string_view>

constexpr unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A'))
                                : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(static_cast<unsigned char>(a[i])) !=
        FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// EqualsNoCase of a stored NUL-terminated text and `text`, without first
// measuring the stored one: the compare reads it once.
constexpr bool StoredEqualsNoCase(const char* stored, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (stored[i] == '\0' || FoldAscii(static_cast<unsigned char>(stored[i])) !=
                                 FoldAscii(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return stored[text.size()] == '\0';
}

#endif  // NICKSYS_UTIL_ASCIIFOLD_H_
