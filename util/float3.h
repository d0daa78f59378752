// A 32-bit float in three decimals, as the commands and the leaderboard
// write ratios and ranking values, independent of the process locale.
#ifndef NICKSYS_UTIL_FLOAT3_H_
#define NICKSYS_UTIL_FLOAT3_H_

#include <cstddef>

// Room that FormatFloat3 needs: the largest float has 39 integer digits.
constexpr std::size_t kFloat3BufSize = 64;

// Writes the 32-bit float `value`, widened to double, as printf's "%.3f"
// writes it in the C locale ("-1.000", "nan", "-inf"), with its NUL, into
// `out` of kFloat3BufSize bytes; answers the length without the NUL.
std::size_t FormatFloat3(float value, char* out);

#endif  // NICKSYS_UTIL_FLOAT3_H_
