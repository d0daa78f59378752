// The hash of every index keyed by text from outside (player and group
// names, flood nicks and ids, the keys an import reads): SipHash-1-3 over
// the text with ASCII letters folded, under a key drawn once per process;
// in a 32-bit process HalfSipHash-1-3, its variant of 32-bit words, since
// there each 64-bit operation of SipHash takes several and every index
// uses 32 bits of the hash anyway.
// Without the key nobody can make texts that collide, so a table of them
// stays O(1) a lookup whatever names IRC users pick (the defence of Rust's
// standard hash map and of Redis against hash flooding).
//
// Nothing saved or answered depends on the hash's values or the order they
// give: the indexes only find entries, and the key differs from process to
// process by design.
//
// KeyedTextMap at the end of this file is the one table of outside text:
// its hash and its key comparison come from one choice of letter case, so
// no table can pair the keyed hash with another comparison, nor a
// comparison with another hash. NameIndex hashes with KeyedHashNoCase
// itself. The one unkeyed hash (fixedkeyhash.h) serves tables of fixed keys.
#ifndef NICKSYS_UTIL_KEYEDHASH_H_
#define NICKSYS_UTIL_KEYEDHASH_H_

#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "util/asciifold.h"

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// The eight bytes of `x` with each ASCII capital turned into its small
// letter, every other byte (128 and above included) as it is: FoldAscii of
// asciifold.h, a word at a time.
constexpr std::uint64_t FoldAscii8(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t low7 = x & ~kHigh;                 // each byte below 128
  const std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // high bit: >= 'A'
  const std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // high bit: > 'Z'
  const std::uint64_t capital = from_a & ~past_z & ~x & kHigh;   // and below 128
  return x | (capital >> 2);                             // 0x80 >> 2 is 'a' - 'A'
}

namespace keyedhash_detail {

// The sizeof(W) bytes at `p` as a little-endian word.
template <typename W>
constexpr W LoadLittle(const char* p) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    W v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  W v = 0;
  for (int k = static_cast<int>(sizeof(W)) - 1; k >= 0; --k) {
    v = static_cast<W>((v << 8) | static_cast<unsigned char>(p[k]));
  }
  return v;
}
constexpr std::uint64_t Load64(const char* p) { return LoadLittle<std::uint64_t>(p); }
constexpr std::uint32_t Load32(const char* p) { return LoadLittle<std::uint32_t>(p); }

// The state of SipHash over words of W, with the rotations `R` of its
// round: SipHash's over 64-bit words, HalfSipHash's over 32-bit ones.
template <typename W, int R0, int R1, int R2, int R3, int R4, int R5>
struct BasicSipState {
  W v0, v1, v2, v3;
  constexpr void Round() {
    v0 += v1; v1 = std::rotl(v1, R0); v1 ^= v0; v0 = std::rotl(v0, R1);
    v2 += v3; v3 = std::rotl(v3, R2); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, R3); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, R4); v1 ^= v2; v2 = std::rotl(v2, R5);
  }
  template <int Rounds>
  constexpr void Compress(W m) {
    v3 ^= m;
    for (int r = 0; r < Rounds; ++r) Round();
    v0 ^= m;
  }
};
using SipState = BasicSipState<std::uint64_t, 13, 32, 16, 21, 17, 32>;
using HalfSipState = BasicSipState<std::uint32_t, 5, 16, 8, 7, 13, 16>;

// SplitMix64's finalizer: spreads the few changing bits of a clock reading
// or an address over the whole word.
constexpr std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace keyedhash_detail

// SipHash-C-D of `s` under `key`, of the folded text with `Fold`: texts
// equal under EqualsNoCase hash alike. SipHash-2-4 is the function of
// Aumasson and Bernstein's paper; 1-3 is the faster variant Rust's standard
// hash map uses.
template <int C, int D, bool Fold>
constexpr std::uint64_t SipHash(const SipKey& key, std::string_view s) {
  using keyedhash_detail::Load64;
  keyedhash_detail::SipState st{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du,
                                key.k0 ^ 0x6c7967656e657261u, key.k1 ^ 0x7465646279746573u};
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t m = Load64(s.data() + i);
    st.Compress<C>(Fold ? FoldAscii8(m) : m);
  }
  std::uint64_t tail = 0;
  for (std::size_t k = n - i; k > 0; --k) {
    tail = (tail << 8) | static_cast<unsigned char>(s[i + k - 1]);
  }
  if (Fold) tail = FoldAscii8(tail);  // the missing bytes are 0 and stay so
  st.Compress<C>(tail | (static_cast<std::uint64_t>(n) << 56));
  st.v2 ^= 0xff;
  for (int r = 0; r < D; ++r) st.Round();
  return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}

// HalfSipHash-C-D with a 32-bit answer, of `s` under the 64-bit key
// `key.k0 ^ key.k1`, folded as SipHash folds: the reference function of the
// same authors for 32-bit words.
template <int C, int D, bool Fold>
constexpr std::uint32_t HalfSipHash(const SipKey& key, std::string_view s) {
  using keyedhash_detail::Load32;
  const std::uint64_t k = key.k0 ^ key.k1;
  const auto k0 = static_cast<std::uint32_t>(k);
  const auto k1 = static_cast<std::uint32_t>(k >> 32);
  keyedhash_detail::HalfSipState st{k0, k1, 0x6c796765u ^ k0, 0x74656462u ^ k1};
  auto fold = [](std::uint32_t m) {
    return Fold ? static_cast<std::uint32_t>(FoldAscii8(m)) : m;  // FoldAscii8 goes byte by byte
  };
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) st.Compress<C>(fold(Load32(s.data() + i)));
  std::uint32_t tail = 0;
  for (std::size_t t = n - i; t > 0; --t) {
    tail = (tail << 8) | static_cast<unsigned char>(s[i + t - 1]);
  }
  st.Compress<C>(fold(tail) | (static_cast<std::uint32_t>(n) << 24));
  st.v2 ^= 0xff;
  for (int r = 0; r < D; ++r) st.Round();
  return st.v1 ^ st.v3;
}

// The keyed hash of the indexes, of `s` under `key`: SipHash-1-3, or in a
// 32-bit process HalfSipHash-1-3.
template <bool Fold>
constexpr std::uint64_t IndexHash(const SipKey& key, std::string_view s) {
  if constexpr (sizeof(void*) < sizeof(std::uint64_t)) {
    return HalfSipHash<1, 3, Fold>(key, s);
  } else {
    return SipHash<1, 3, Fold>(key, s);
  }
}

// This process's key, drawn at its first use: std::random_device (the
// system's generator: getrandom on Linux, rand_s on Windows), with a clock
// reading and an address (different with each load where the system
// randomizes addresses) mixed in, so that a random device that is missing
// or fixed still gives every process a key of its own.
inline const SipKey& ProcessHashKey() {
  static const SipKey key = [] {
    using keyedhash_detail::Mix;
    static const char here = 0;
    std::uint64_t words[4] = {};
    try {
      std::random_device device;
      for (std::uint64_t& w : words) w = (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
      // No random device: the clock and the address below must do.
    }
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const auto wall = static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here));
    return SipKey{words[0] ^ words[2] ^ Mix(now ^ Mix(address)),
                  words[1] ^ words[3] ^ Mix(wall + 0x9e3779b97f4a7c15u * Mix(now))};
  }();
  return key;
}

// The keyed hash of `s` with ASCII letters folded, under this process's key.
inline std::uint64_t KeyedHashNoCase(std::string_view s) {
  return IndexHash<true>(ProcessHashKey(), s);
}

// The keyed hash of `s` byte for byte, for indexes of texts that compare
// exactly (the integer tables' names).
inline std::uint64_t KeyedHashExact(std::string_view s) {
  return IndexHash<false>(ProcessHashKey(), s);
}

// How a table of outside text compares its keys: with ASCII letters folded
// (names, nicks, ids, an import's keys) or byte for byte (the integer
// tables' names).
enum class TextKeys { kFolded, kExact };

// The keyed hash and the comparison of a KeyedTextMap, for lookups by a
// std::string_view that make no copy.
template <TextKeys Keys>
struct KeyedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    return static_cast<std::size_t>(Keys == TextKeys::kFolded ? KeyedHashNoCase(s)
                                                              : KeyedHashExact(s));
  }
};
template <TextKeys Keys>
struct KeyedTextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return Keys == TextKeys::kFolded ? EqualsNoCase(a, b) : a == b;
  }
};

// A table keyed by text from outside, hashed under this process's key and
// compared as `Keys` says, found by a std::string_view without a copy. A
// folded key keeps the letters it was first added with. `Key` is
// std::string, or std::string_view for a table over texts that outlive it.
template <typename Value, TextKeys Keys = TextKeys::kFolded, typename Key = std::string>
using KeyedTextMap =
    std::unordered_map<Key, Value, KeyedTextHash<Keys>, KeyedTextEqual<Keys>>;

#endif  // NICKSYS_UTIL_KEYEDHASH_H_
