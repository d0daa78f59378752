// Names made to collide under the library's old unkeyed hash: the attack
// that hash flooding makes, for the tests and the workload driver to show
// that it no longer hurts.
#ifndef NICKSYS_TESTS_CRAFTEDNAMES_H_
#define NICKSYS_TESTS_CRAFTEDNAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// `count` distinct IRC nicks of 11 bytes (a small letter, then small
// letters, digits and "_-[]^|"), all of whose FNV-1a hashes (HashNoCase of
// util/asciifold.h, the name index's hash until it was keyed) share their
// low `bits` bits: in an open-addressed table of 2^bits slots or fewer,
// every one has the same home slot. The same seed gives the same names.
// REQUIRES: 8 <= bits <= 24.
std::vector<std::string> FnvCollidingNames(std::size_t count, int bits, std::uint64_t seed);

// `count` distinct nicks of the same form, drawn at random.
std::vector<std::string> RandomElevenByteNames(std::size_t count, std::uint64_t seed);

#endif  // NICKSYS_TESTS_CRAFTEDNAMES_H_
