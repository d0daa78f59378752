// Case-insensitive text comparison in the one form the library uses: the
// ASCII letters a-z and A-Z are folded, every other byte (128 and above
// included) compares exactly. Locale-independent by construction.
#ifndef NICKSYS_UTIL_ASCIIFOLD_H_
#define NICKSYS_UTIL_ASCIIFOLD_H_

#include <cstddef>
#include <cstdint>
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

// FNV-1a over the folded bytes: equal under EqualsNoCase means equal hash.
// Unkeyed, so anyone can make texts that collide: only for a fixed set of
// keys (the stat catalogue's compile-time table). Indexes of text from
// outside use KeyedHashNoCase (keyedhash.h).
constexpr std::uint32_t HashNoCase(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= FoldAscii(static_cast<unsigned char>(c));
    h *= 16777619u;
  }
  return h;
}

#endif  // NICKSYS_UTIL_ASCIIFOLD_H_
