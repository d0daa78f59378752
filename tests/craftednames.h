// Texts made to collide under the library's old unkeyed hash (FNV-1a of
// the folded text): the attack that hash flooding makes, for the tests, the
// benchmarks and the workload driver to show that it no longer hurts.
#ifndef NICKSYS_TESTS_CRAFTEDNAMES_H_
#define NICKSYS_TESTS_CRAFTEDNAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/fixedkeyhash.h"

// The old unkeyed hash, 32-bit FNV-1a over the bytes with ASCII letters
// folded, which the indexes of names, unicks, curnicks and group members
// used before they were keyed (now the fixed-key tables' hash).
inline std::uint32_t FnvHashNoCase(std::string_view s) { return FixedKeyHashNoCase(s); }

// `count` distinct IRC nicks of 11 bytes (a small letter, then small
// letters, digits and "_-[]^|"), all of whose FNV-1a hashes share their
// low `bits` bits: in an open-addressed table of 2^bits slots or fewer,
// every one has the same home slot. The same seed gives the same names.
// REQUIRES: 8 <= bits <= 24.
std::vector<std::string> FnvCollidingNames(std::size_t count, int bits, std::uint64_t seed);

// `count` distinct texts of the 11-byte nicks' letters, all with one and
// the same full 32-bit FNV-1a hash: in a chained table (std::unordered_map)
// every one lands in the same bucket whatever the number of buckets. A
// small letter, then 4 bytes for each doubling of `count` (69 bytes for
// 100,000). The same seed gives the same texts.
std::vector<std::string> FnvEqualHashTexts(std::size_t count, std::uint64_t seed);

// `count` distinct nicks of the 11-byte form, drawn at random.
std::vector<std::string> RandomElevenByteNames(std::size_t count, std::uint64_t seed);

// `count` distinct texts of `length` bytes, of the form of the 11-byte
// nicks, drawn at random (the random counterpart of FnvEqualHashTexts').
std::vector<std::string> RandomTextsLike(std::size_t count, std::size_t length,
                                         std::uint64_t seed);

#endif  // NICKSYS_TESTS_CRAFTEDNAMES_H_
