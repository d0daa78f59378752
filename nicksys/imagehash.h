// ImageHash: a 64-bit hash of a file's bytes, fed in pieces as they stream
// through a writer or a reader. The result depends on the bytes alone, never
// on how they were split, so a save that hashes its blocks and a load (or a
// check at unload) that hashes its reads agree on the same file.
//
// It tells one generation of the database file from another that another
// program wrote in place; it is no defence against an adversary (nothing
// here is secret). It runs near the speed of memory in a 32-bit process as
// in a 64-bit one, since it multiplies 32 by 32 bits alone in its inner
// loop: eight lanes take a 64-bit word each per 64-byte stripe, each adding
// the product of the word's halves (the word mixed with a constant of its
// place in the block first) and the neighbouring lane's raw word, so that
// no change of a word can vanish; every 1 KiB block the lanes are
// scrambled, so that the order of blocks counts too. The lanes, the tail
// and the length are folded together at the end.
#ifndef NICKSYS_NICKSYS_IMAGEHASH_H_
#define NICKSYS_NICKSYS_IMAGEHASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imagehash_detail {

// N constants drawn from splitmix64 from `seed`, so that their bits are
// spread well.
template <std::size_t N>
struct Keys {
  std::uint64_t k[N];
  explicit constexpr Keys(std::uint64_t seed) : k() {
    for (std::uint64_t& key : k) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      key = z ^ (z >> 31);
    }
  }
  constexpr std::uint64_t operator[](std::size_t i) const { return k[i]; }
};

}  // namespace imagehash_detail

class ImageHash {
 public:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kStripe = 8 * kLanes;      // bytes the lanes take at once
  static constexpr std::size_t kStripesPerBlock = 16;     // then the lanes are scrambled

  ImageHash() { Reset(); }

  // Back to the hash of no bytes.
  void Reset() {
    for (std::size_t j = 0; j < kLanes; ++j) lane_[j] = kKey[j] ^ kSeed;
    length_ = 0;
    pending_ = 0;
    stripe_ = 0;
  }

  // Adds `n` bytes at `data` after those added before.
  void Update(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += n;
    if (pending_ > 0) {
      const std::size_t take = n < kStripe - pending_ ? n : kStripe - pending_;
      std::memcpy(buffer_ + pending_, p, take);
      pending_ += take;
      p += take;
      n -= take;
      if (pending_ < kStripe) return;
      Stripes(buffer_, 1);
      pending_ = 0;
    }
    const std::size_t whole = n / kStripe;
    Stripes(p, whole);
    p += whole * kStripe;
    n -= whole * kStripe;
    if (n > 0) {
      std::memcpy(buffer_, p, n);
      pending_ = n;
    }
  }

  // The hash of every byte added so far; adding more afterwards goes on
  // from where it stands.
  std::uint64_t Digest() const {
    std::uint64_t h = length_ * kP1 + static_cast<std::uint64_t>(stripe_);
    for (std::size_t j = 0; j < kLanes; ++j) h = Rotl(h ^ Mix(lane_[j] ^ kKey[j + 8]), 27) * kP1 + kP4;
    std::size_t i = 0;
    for (; i + 8 <= pending_; i += 8) h = Rotl(h ^ Mix(Word(buffer_ + i) ^ kKey[i / 8]), 27) * kP1 + kP4;
    for (; i < pending_; ++i) h = Rotl(h ^ (buffer_[i] * kP5), 11) * kP1;
    return Mix(h);
  }

  // How many bytes were added.
  std::uint64_t length() const { return length_; }

  // The hash of `n` bytes at `data`, in one piece.
  static std::uint64_t Of(const void* data, std::size_t n) {
    ImageHash h;
    h.Update(data, n);
    return h.Digest();
  }

 private:
  // Large odd constants with well-spread bits (primes near 2^64 times the
  // golden ratio and its kin), as fast multiplicative hashes use.
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
  static constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
  static constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
  static constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
  static constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ull;
  static constexpr std::uint32_t kP32 = 0x9E3779B1u;
  static constexpr std::uint64_t kSeed = 0x6E69636B73797321ull;

  // One constant a word of the block's stripes (its lane plus its stripe).
  static constexpr imagehash_detail::Keys<kLanes + kStripesPerBlock> kKey{kSeed};

  static std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  // The file's integers are little-endian, and so is every platform built
  // for; a word is read unaligned through memcpy.
  static std::uint64_t Word(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Every bit of `h` reaches every bit of the answer.
  static std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
  }
  // Adds `count` stripes from `p`. The lanes are held in locals meanwhile:
  // the bytes are read through a char pointer, which may alias them.
  void Stripes(const unsigned char* p, std::size_t count) {
#if defined(__SSE2__)
    // Two lanes a register: the same sums as below, as SSE2 gives them.
    __m128i lane[kLanes / 2];
    for (std::size_t m = 0; m < kLanes / 2; ++m) {
      lane[m] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane_ + 2 * m));
    }
    for (; count > 0; --count, p += kStripe) {
      const std::uint64_t* key = kKey.k + stripe_;
      for (std::size_t m = 0; m < kLanes / 2; ++m) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * m));
        const __m128i k =
            _mm_xor_si128(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 2 * m)));
        const __m128i product = _mm_mul_epu32(k, _mm_srli_epi64(k, 32));
        const __m128i swapped = _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 3, 2));
        lane[m] = _mm_add_epi64(lane[m], _mm_add_epi64(product, swapped));
      }
      if (++stripe_ == kStripesPerBlock) {
        stripe_ = 0;
        for (std::size_t m = 0; m < kLanes / 2; ++m) {
          __m128i a = _mm_xor_si128(lane[m], _mm_srli_epi64(lane[m], 47));
          a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                   kKey.k + 2 * m + kStripesPerBlock - kLanes)));
          // a * kP32, 64 by 32 bits: the low half's product plus the high
          // half's moved up.
          const __m128i p32 = _mm_set1_epi32(static_cast<int>(kP32));
          const __m128i low = _mm_mul_epu32(a, p32);
          const __m128i high = _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), p32), 32);
          lane[m] = _mm_add_epi64(low, high);
        }
      }
    }
    for (std::size_t m = 0; m < kLanes / 2; ++m) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lane_ + 2 * m), lane[m]);
    }
#else
    std::uint64_t lane[kLanes];
    std::memcpy(lane, lane_, sizeof lane);
    for (; count > 0; --count, p += kStripe) {
      const std::uint64_t* key = kKey.k + stripe_;
      std::uint64_t w[kLanes];
      std::memcpy(w, p, sizeof w);
      for (std::size_t j = 0; j < kLanes; ++j) {
        const std::uint64_t k = w[j] ^ key[j];
        lane[j] += (k & 0xFFFFFFFFu) * (k >> 32) + w[j ^ 1];
      }
      if (++stripe_ == kStripesPerBlock) {
        stripe_ = 0;
        for (std::size_t j = 0; j < kLanes; ++j) {
          std::uint64_t a = lane[j];
          a ^= a >> 47;
          a ^= kKey[j + kStripesPerBlock - kLanes];
          lane[j] = a * kP32;
        }
      }
    }
    std::memcpy(lane_, lane, sizeof lane);
#endif
  }

  std::uint64_t lane_[kLanes];       // the lanes' states
  std::uint64_t length_;             // bytes added in all
  std::size_t pending_;              // bytes of buffer_ not yet in a stripe
  std::size_t stripe_;               // stripes of the block under way
  unsigned char buffer_[kStripe];    // the start of an unfinished stripe
};

#endif  // NICKSYS_NICKSYS_IMAGEHASH_H_
