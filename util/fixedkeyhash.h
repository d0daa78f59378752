// The hash of a table whose keys are all fixed in the program (the stat
// catalogue's names), and of a pick that must repeat from run to run (the
// fuzzers'): FNV-1a of the text with ASCII letters folded, unkeyed, so that
// such a table can be built at compile time.
//
// Anyone can make texts that collide under it, so it is never the hash of a
// table that text from outside is added to: those are KeyedTextMap and
// NameIndex, over the keyed hash (keyedhash.h). Looking
// outside text up in a fixed table is safe: a probe meets only fixed keys.
#ifndef NICKSYS_UTIL_FIXEDKEYHASH_H_
#define NICKSYS_UTIL_FIXEDKEYHASH_H_

#include <cstdint>
#include <string_view>

#include "util/asciifold.h"

// Texts equal under EqualsNoCase hash alike.
constexpr std::uint32_t FixedKeyHashNoCase(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= FoldAscii(static_cast<unsigned char>(c));
    h *= 16777619u;
  }
  return h;
}

#endif  // NICKSYS_UTIL_FIXEDKEYHASH_H_
