// FnvCollidingNames: a meet in the middle on the low bits of FNV-1a. Those
// bits of the state after a byte depend only on the same bits before it
// (h = (h ^ byte) * prime, mod 2^bits), and the step can be undone (the
// prime is odd, so it has an inverse mod 2^bits). So the states that 6-byte
// prefixes reach are matched against the states from which 5-byte suffixes
// lead to one chosen end state: any prefix and suffix that meet make a name
// ending there, and P prefixes and S suffixes make about P * S / 2^bits.
//
// FnvEqualHashTexts: a multicollision after Joux. From one state, two blocks
// that reach the same next state are found by the birthday bound (about
// 2^16 random blocks for 32 bits); k such pairs in a row, each pair found
// from the state the one before leads to, give 2^k texts (one block of each
// pair, any choice) that all end in the same state.
#include "tests/craftednames.h"

#include <cmath>
#include <random>
#include <unordered_map>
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

std::uint32_t FnvStep(std::uint32_t h, unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
  return (h ^ c) * kPrime;
}

// Two different blocks of kBlock bytes that both lead from state `h` to one
// state, into `a` and `b`; answers that state. A random search finds one
// in about 2^16.5 blocks. (A search over blocks of three bytes found none.)
constexpr std::size_t kBlock = 4;
std::uint32_t FindBlockPair(std::uint32_t h, std::mt19937_64& rng, std::string* a, std::string* b) {
  std::unordered_map<std::uint32_t, std::string> seen;
  std::string block(kBlock, '\0');
  for (;;) {
    RandomPart(rng, block.data(), kBlock, false);
    std::uint32_t state = h;
    for (char c : block) state = FnvStep(state, static_cast<unsigned char>(c));
    const auto [it, fresh] = seen.emplace(state, block);
    if (!fresh && it->second != block) {
      *a = it->second;
      *b = block;
      return state;
    }
  }
}

}  // namespace

std::vector<std::string> FnvEqualHashTexts(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string head(1, '\0');
  RandomPart(rng, head.data(), 1, true);
  std::uint32_t h = FnvStep(kOffsetBasis, static_cast<unsigned char>(head[0]));
  std::vector<std::string> pairs;  // block pair k at 2k and 2k + 1
  while ((std::size_t{1} << (pairs.size() / 2)) < count) {
    std::string a, b;
    h = FindBlockPair(h, rng, &a, &b);
    pairs.push_back(std::move(a));
    pairs.push_back(std::move(b));
  }
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string t = head;
    for (std::size_t k = 0; k < pairs.size() / 2; ++k) t += pairs[2 * k + ((i >> k) & 1)];
    texts.push_back(std::move(t));
  }
  return texts;
}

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

std::vector<std::string> RandomTextsLike(std::size_t count, std::size_t length,
                                         std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> texts;
  texts.reserve(count);
  std::unordered_set<std::string> seen;
  seen.reserve(count);
  while (texts.size() < count) {
    std::string t(length, '\0');
    RandomPart(rng, t.data(), t.size(), true);
    if (seen.insert(t).second) texts.push_back(std::move(t));
  }
  return texts;
}

std::vector<std::string> RandomElevenByteNames(std::size_t count, std::uint64_t seed) {
  return RandomTextsLike(count, kPrefix + kSuffix, seed);
}
