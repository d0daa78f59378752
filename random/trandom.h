// TRandom: the random source of the scripts, a draw between two bounds from
// one generator seeded once, from the clock or by a test.
#ifndef NICKSYS_RANDOM_TRANDOM_H_
#define NICKSYS_RANDOM_TRANDOM_H_

#include <cstdint>
#include <random>

// The bounds are those of the last SetRange (1 and 1 after construction).
// The generator is std::mt19937, whose output is fixed by the C++ standard,
// with its top bit dropped: values 0 to 2^31 - 1, uniformly.
class TRandom {
 public:
  // Seeds the generator with the current time in seconds since 1970.
  TRandom();
  // Seeds the generator with `seed`, for a repeatable sequence.
  explicit TRandom(std::uint32_t seed);
  TRandom(const TRandom&) = delete;
  TRandom& operator=(const TRandom&) = delete;

  // Restarts the generator's sequence from `seed`; the bounds stay.
  void Seed(std::uint32_t seed);

  // Stores the bounds of the next draws, both inclusive.
  void SetRange(std::int32_t low, std::int32_t high);

  // n = high - low + 1 in 32-bit wrapping arithmetic. n = 0 (high one below
  // low, or all 2^32 values) answers low without drawing; otherwise low +
  // (r mod n) for the next generator value r, the remainder in 0 .. |n| - 1
  // and the sum wrapping in 32 bits. So low..high when low <= high, and
  // values from low upwards when high is more than one below low.
  std::int32_t Draw();

 private:
  std::int32_t Next();     // the generator's next value, 0 .. 2^31 - 1

  std::int32_t low_ = 1;   // lower bound of the next draw, inclusive
  std::int32_t high_ = 1;  // upper bound of the next draw, inclusive
  std::mt19937 generator_;
};

#endif  // NICKSYS_RANDOM_TRANDOM_H_
