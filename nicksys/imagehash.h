// ImageHash: a 64-bit hash of a file's bytes, fed in pieces as they stream
// through a writer or a reader. The result depends on the bytes alone, never
// on how they were split, so a save that hashes its blocks and a load (or a
// check at unload) that hashes its reads agree on the same file.
//
// It tells one generation of the database file from another that another
// program wrote in place; it is no defence against an adversary (nothing
// here is secret). Four independent lanes take a 64-bit word each per
// 32-byte stripe, one multiply-rotate-multiply round a word, so the rounds
// of a stripe overlap and the hash runs near the speed of memory; the lanes,
// the tail and the length are folded together at the end.
#ifndef NICKSYS_NICKSYS_IMAGEHASH_H_
#define NICKSYS_NICKSYS_IMAGEHASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

class ImageHash {
 public:
  static constexpr std::size_t kStripe = 32;  // bytes the four lanes take at once

  ImageHash() { Reset(); }

  // Back to the hash of no bytes.
  void Reset() {
    lane_[0] = kSeed + kP1 + kP2;
    lane_[1] = kSeed + kP2;
    lane_[2] = kSeed;
    lane_[3] = kSeed - kP1;
    length_ = 0;
    pending_ = 0;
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
      Stripe(buffer_);
      pending_ = 0;
    }
    for (; n >= kStripe; p += kStripe, n -= kStripe) Stripe(p);
    if (n > 0) {
      std::memcpy(buffer_, p, n);
      pending_ = n;
    }
  }

  // The hash of every byte added so far; adding more afterwards goes on
  // from where it stands.
  std::uint64_t Digest() const {
    std::uint64_t h = Rotl(lane_[0], 1) + Rotl(lane_[1], 7) + Rotl(lane_[2], 12) +
                      Rotl(lane_[3], 18);
    for (std::uint64_t lane : lane_) h = (h ^ Round(0, lane)) * kP1 + kP4;
    h += length_;
    std::size_t i = 0;
    for (; i + 8 <= pending_; i += 8) h = Rotl(h ^ Round(0, Word(buffer_ + i)), 27) * kP1 + kP4;
    for (; i < pending_; ++i) h = Rotl(h ^ (buffer_[i] * kP5), 11) * kP1;
    // Every bit of the state reaches every bit of the answer.
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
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
  static constexpr std::uint64_t kSeed = 0x6E69636B73797321ull;

  static std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  // The file's integers are little-endian, and so is every platform built
  // for; a word is read unaligned through memcpy.
  static std::uint64_t Word(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static std::uint64_t Round(std::uint64_t acc, std::uint64_t w) {
    return Rotl(acc + w * kP2, 31) * kP1;
  }
  void Stripe(const unsigned char* p) {
    lane_[0] = Round(lane_[0], Word(p));
    lane_[1] = Round(lane_[1], Word(p + 8));
    lane_[2] = Round(lane_[2], Word(p + 16));
    lane_[3] = Round(lane_[3], Word(p + 24));
  }

  std::uint64_t lane_[4];            // the four lanes' states
  std::uint64_t length_;             // bytes added in all
  std::size_t pending_;              // bytes of buffer_ not yet in a stripe
  unsigned char buffer_[kStripe];    // the start of an unfinished stripe
};

#endif  // NICKSYS_NICKSYS_IMAGEHASH_H_
