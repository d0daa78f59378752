// Numbers across the boundary, independent of the process locale.
#ifndef NICKSYS_HOST_NUMCONV_H_
#define NICKSYS_HOST_NUMCONV_H_

#include <cstddef>
#include <cstdint>

// Leading white space, an optional sign, then decimal digits up to the first
// other byte; no digits read as 0. Too many digits wrap: the result is the
// low 32 bits of the decimal value taken as signed (4294967301 reads as 5).
std::int32_t ReadInt(const char* text);

// A decimal floating-point number (leading white space, sign, digits, point,
// exponent, or inf/nan); text that is no number reads as 0.0.
double ReadFraction(const char* text);

// Writes `value` as signed decimal into `out` (room for 21 bytes) with its
// NUL; answers the length without the NUL.
std::size_t FormatInt(std::int64_t value, char* out);

#endif  // NICKSYS_HOST_NUMCONV_H_
