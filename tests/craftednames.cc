// FnvCollidingNames: a meet in the middle on the low bits of FNV-1a. Those
// bits of the state after a byte depend only on the same bits before it
// (h = (h ^ byte) * prime, mod 2^bits), and the step can be undone (the
// prime is odd, so it has an inverse mod 2^bits). So the states that 6-byte
// prefixes reach are matched against the states from which 5-byte suffixes
// lead to one chosen end state: any prefix and suffix that meet make a name
// ending there, and P prefixes and S suffixes make about P * S / 2^bits.
#include "tests/craftednames.h"

#include <cmath>
#include <random>
#include <unordered_set>

namespace {

constexpr char kFirst[] = "abcdefghijklmnopqrstuvwxyz";
constexpr char kRest[] = "abcdefghijklmnopqrstuvwxyz0123456789_-[]^|";
constexpr std::size_t kPrefix = 6;
constexpr std::size_t kSuffix = 5;
constexpr std::uint32_t kOffsetBasis = 2166136261u;
constexpr std::uint32_t kPrime = 16777619u;

std::uint32_t InverseOfOdd(std::uint32_t a) {
  std::uint32_t x = a;  // Newton's iteration doubles the correct low bits
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}

void RandomPart(std::mt19937_64& rng, char* out, std::size_t n, bool first) {
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = (first && k == 0) ? kFirst[rng() % (sizeof kFirst - 1)]
                               : kRest[rng() % (sizeof kRest - 1)];
  }
}

}  // namespace

std::vector<std::string> FnvCollidingNames(std::size_t count, int bits, std::uint64_t seed) {
  const std::uint32_t mask = (1u << bits) - 1;
  const std::uint32_t inverse = InverseOfOdd(kPrime);
  const std::uint32_t end = 0x2A5u & mask;  // any end state will do
  std::mt19937_64 rng(seed);
  // Enough of each side for about 1.5 times `count` meetings.
  const auto side = static_cast<std::size_t>(
      std::ceil(std::sqrt(1.5 * static_cast<double>(count) * static_cast<double>(mask + 1.0)))) + 16;

  // The suffixes, bucketed by the state they need before them.
  std::vector<std::uint64_t> suffix(side);   // 5 bytes packed
  std::vector<std::uint32_t> need(side);
  std::vector<std::uint32_t> start(static_cast<std::size_t>(mask) + 2, 0);
  for (std::size_t s = 0; s < side; ++s) {
    char part[kSuffix];
    RandomPart(rng, part, kSuffix, false);
    std::uint32_t h = end;
    std::uint64_t packed = 0;
    for (std::size_t k = kSuffix; k > 0; --k) {
      const auto c = static_cast<unsigned char>(part[k - 1]);
      h = ((h * inverse) ^ c) & mask;
      packed = (packed << 8) | c;
    }
    suffix[s] = packed;  // first byte lowest
    need[s] = h;
    ++start[h + 1];
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::uint32_t> bucket(side);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t s = 0; s < side; ++s) bucket[fill[need[s]]++] = static_cast<std::uint32_t>(s);
  }

  std::vector<std::string> names;
  names.reserve(count);
  std::unordered_set<std::string> seen;
  seen.reserve(count);
  while (names.size() < count) {
    char name[kPrefix + kSuffix];
    RandomPart(rng, name, kPrefix, true);
    std::uint32_t h = kOffsetBasis;
    for (std::size_t k = 0; k < kPrefix; ++k) h = (h ^ static_cast<unsigned char>(name[k])) * kPrime;
    const std::uint32_t state = h & mask;
    for (std::uint32_t at = start[state]; at < start[state + 1] && names.size() < count; ++at) {
      const std::uint64_t packed = suffix[bucket[at]];
      for (std::size_t k = 0; k < kSuffix; ++k) {
        name[kPrefix + k] = static_cast<char>((packed >> (8 * k)) & 0xFF);
      }
      std::string n(name, sizeof name);
      if (seen.insert(n).second) names.push_back(std::move(n));
    }
  }
  return names;
}

std::vector<std::string> RandomElevenByteNames(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> names;
  names.reserve(count);
  std::unordered_set<std::string> seen;
  seen.reserve(count);
  while (names.size() < count) {
    std::string n(kPrefix + kSuffix, '\0');
    RandomPart(rng, n.data(), n.size(), true);
    if (seen.insert(n).second) names.push_back(std::move(n));
  }
  return names;
}
