// GetParam: cuts one word, or the rest of the line from a word, out of the
// host's data buffer.
#include "host/getparam.h"

#include <cstring>

char ParamBufA[kParamBufSize];
char ParamBufB[kParamBufSize];
char ParamBufC[kParamBufSize];

namespace {

// The first space in [p, end), or `end`.
const char* WordEnd(const char* p, const char* end) {
  const void* space = std::memchr(p, ' ', static_cast<std::size_t>(end - p));
  return space == nullptr ? end : static_cast<const char*>(space);
}

}  // namespace

int GetParam(const char* src, std::size_t size, char* dst, std::size_t cap, int n, bool rest) {
  // The host promises a NUL-terminated text but the buffer is its own and
  // anyone's bytes: its end is the NUL or the buffer's last byte. The scans
  // are memchr's, which read a buffer many bytes at a time.
  const void* nul = std::memchr(src, '\0', size);
  const char* const end = nul == nullptr ? src + size : static_cast<const char*>(nul);
  if (end == src) {
    // Every word of the empty text is the empty text, written with its NUL
    // (1 byte), never "absent": the walk below would say absent.
    dst[0] = '\0';
    return 1;
  }
  const char* p = src;
  for (;;) {
    while (p != end && *p == ' ') ++p;
    if (n <= 1) break;
    p = WordEnd(p, end);
    --n;
    // No character can follow the separator, or the text has ended.
    if (p == end || p + 1 == end) {
      dst[0] = '\0';
      return -1;
    }
  }
  const char* const stop = rest ? end : WordEnd(p, end);
  const std::size_t len = static_cast<std::size_t>(stop - p);
  const std::size_t out = len < cap - 1 ? len : cap - 1;
  std::memcpy(dst, p, out);
  dst[out] = '\0';
  return static_cast<int>(out + 1);
}
