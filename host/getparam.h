// GetParam and the module-wide parameter buffers.
#ifndef NICKSYS_HOST_GETPARAM_H_
#define NICKSYS_HOST_GETPARAM_H_

#include <cstddef>

constexpr std::size_t kParamBufSize = 500;

// Module-wide parameter buffers shared by the commands; their contents mean
// nothing between calls.
extern char ParamBufA[kParamBufSize];
extern char ParamBufB[kParamBufSize];
extern char ParamBufC[kParamBufSize];

// Copies word `n` (from 1) of the text `src` into `dst`, or with `rest` that
// word and everything after it up to the end, unchanged. The text ends at
// its first NUL or after `size` bytes, whichever comes first: no byte from
// `size` on is read, so a buffer need hold no NUL. Only the space byte
// separates words. A word longer than `cap` - 1 bytes is cut to fit; `dst`
// is always NUL-terminated. Answers the bytes written with the NUL, or -1
// when the word is absent (then `dst` holds the empty text).
// REQUIRES: cap >= 1.
int GetParam(const char* src, std::size_t size, char* dst, std::size_t cap, int n, bool rest);

#endif  // NICKSYS_HOST_GETPARAM_H_
