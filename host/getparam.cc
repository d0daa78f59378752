// GetParam: cuts one word, or the rest of the line from a word, out of the
// host's data buffer.
#include "host/getparam.h"

char ParamBufA[kParamBufSize];
char ParamBufB[kParamBufSize];
char ParamBufC[kParamBufSize];

int GetParam(const char* src, std::size_t size, char* dst, std::size_t cap, int n, bool rest) {
  // The end of the text is found as the scan reaches it, not measured first:
  // a command takes its words one call each, and most buffers are short.
  // The host promises a NUL-terminated text but the buffer is its own and
  // anyone's bytes: its end is the NUL or the buffer's last byte.
  const auto ended = [src, size](std::size_t i) { return i >= size || src[i] == '\0'; };
  if (ended(0)) {
    // Every word of the empty text is the empty text, written with its NUL
    // (1 byte), never "absent": the walk below would say absent.
    dst[0] = '\0';
    return 1;
  }
  std::size_t i = 0;
  for (;;) {
    while (!ended(i) && src[i] == ' ') ++i;
    if (n <= 1) break;
    while (!ended(i) && src[i] != ' ') ++i;
    --n;
    // No character can follow the separator, or the text has ended.
    if (ended(i) || ended(i + 1)) {
      dst[0] = '\0';
      return -1;
    }
  }
  std::size_t out = 0;
  const std::size_t room = cap - 1;
  while (!ended(i) && src[i] != ' ') {
    if (out < room) dst[out++] = src[i];
    ++i;
  }
  if (rest) {
    while (!ended(i)) {
      if (out < room) dst[out++] = src[i];
      ++i;
    }
  }
  dst[out] = '\0';
  return static_cast<int>(out + 1);
}
