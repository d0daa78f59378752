// GetParam: cuts one word, or the rest of the line from a word, out of the
// host's data buffer.
#include "host/getparam.h"

#include <cstring>

char ParamBufA[kParamBufSize];
char ParamBufB[kParamBufSize];
char ParamBufC[kParamBufSize];

int GetParam(const char* src, char* dst, std::size_t cap, int n, bool rest) {
  const std::size_t len = std::strlen(src);
  std::size_t i = 0;
  for (;;) {
    while (i < len && src[i] == ' ') ++i;
    if (n <= 1) break;
    while (i < len && src[i] != ' ') ++i;
    --n;
    // No character can follow the separator, or the text has ended. With an
    // empty source len - 1 wraps, this never fires, and the loop runs down
    // to word 1 over nothing: the empty text either way.
    if (i >= len - 1) {
      dst[0] = '\0';
      return -1;
    }
  }
  std::size_t out = 0;
  const std::size_t room = cap - 1;
  while (i < len && src[i] != ' ') {
    if (out < room) dst[out++] = src[i];
    ++i;
  }
  if (rest) {
    while (i < len) {
      if (out < room) dst[out++] = src[i];
      ++i;
    }
  }
  dst[out] = '\0';
  return static_cast<int>(out + 1);
}
