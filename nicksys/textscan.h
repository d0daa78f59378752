// Finding where texts end in a run of bytes: every text of the file ends in
// a NUL, and a section of texts is read by finding R of them. Most texts
// of most records are empty, so a section is largely NULs: it is scanned
// eight bytes at a time, with a mask of the word's NUL bytes, rather than
// one call of memchr a text.
#ifndef NICKSYS_NICKSYS_TEXTSCAN_H_
#define NICKSYS_NICKSYS_TEXTSCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textscan_detail {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// 0x80 in each byte of `w` that is 0, 0 in every other byte: exact, since
// no byte's sum carries into the next.
constexpr std::uint64_t NulMask(std::uint64_t w) {
  return ~(((w & kLow7) + kLow7) | w) & kHigh;
}

// How many bytes of `w` are 0: NulMask's high bits gathered by one multiply
// (std::popcount is a library call where the processor's baseline has no
// instruction for it).
constexpr std::uint32_t CountNuls(std::uint64_t w) {
  return static_cast<std::uint32_t>(((NulMask(w) >> 7) * 0x0101010101010101ull) >> 56);
}

inline std::uint64_t Load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

}  // namespace textscan_detail

// Takes, from the start of [p, p + n), as many of the `*want` next texts as
// end within those bytes: calls `start(k)` with the offset of the first byte
// of each taken text, in order, lowers `*want` by their number, and answers
// the bytes they fill (up to and including the last NUL taken). A text whose
// NUL lies past the bytes is not taken.
template <typename Start>
std::size_t TakeTexts(const char* p, std::size_t n, std::uint32_t* want, Start&& start) {
  using namespace textscan_detail;
  std::size_t next = 0;  // where the next text begins
  std::size_t i = 0;
  if (*want == 0) return 0;
  auto take = [&](std::uint64_t mask, std::size_t base) {
    while (mask != 0) {
      const std::size_t nul = base + static_cast<std::size_t>(std::countr_zero(mask) / 8);
      start(next);
      next = nul + 1;
      if (--*want == 0) return true;
      mask &= mask - 1;
    }
    return false;
  };
  for (; i + 8 <= n; i += 8) {
    if (take(NulMask(Load(p + i)), i)) return next;
  }
  for (; i < n; ++i) {
    if (p[i] == '\0' && take(1, i)) return next;
  }
  return next;
}

// The same without the offsets: counts the NULs a word at a time.
inline std::size_t SkipTexts(const char* p, std::size_t n, std::uint32_t* want) {
  using namespace textscan_detail;
  std::size_t i = 0;
  std::size_t next = 0;
  for (; i + 8 <= n && *want > 8; i += 8) {
    const std::uint64_t w = Load(p + i);
    const std::uint64_t mask = NulMask(w);
    if (mask == 0) continue;
    *want -= CountNuls(w);
    next = i + 8 - static_cast<std::size_t>(std::countl_zero(mask) / 8);
  }
  // The last few, where the count may run out inside a word.
  return next + TakeTexts(p + next, n - next, want, [](std::size_t) {});
}

#endif  // NICKSYS_NICKSYS_TEXTSCAN_H_
