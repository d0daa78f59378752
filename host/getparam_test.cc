#include "host/getparam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct Case {
  const char* src;
  int n;
  bool rest;
  const char* want;
};

TEST(GetParam, TakesWordsAsSpacesSeparateThem) {
  const Case cases[] = {
      {"  alpha   beta ", 1, false, "alpha"},
      {"  alpha   beta ", 2, false, "beta"},
      {"  alpha   beta ", 3, false, ""},
      {"x  hello   world ", 2, true, "hello   world "},
      {"x  hello   world ", 1, true, "x  hello   world "},
      {"a", 2, true, ""},
      {"a", 1, false, "a"},
      {"a\tb c", 1, false, "a\tb"},  // only the space separates
      {"", 1, false, ""},
      {"", 3, false, ""},
      {"", 2, true, ""},
      {"a b", 2, false, "b"},
      {"a b", 3, false, ""},
      {"a ", 2, false, ""},
      {"ab c", 2, false, "c"},
      {"\xE0\xE1 \xFF", 2, false, "\xFF"},  // bytes >= 128 belong to words
      {"   ", 1, false, ""},
      {"   ", 2, false, ""},
  };
  for (const Case& c : cases) {
    char dst[kParamBufSize];
    std::memset(dst, 'Z', sizeof dst);
    GetParam(c.src, std::strlen(c.src) + 1, dst, sizeof dst, c.n, c.rest);
    EXPECT_STREQ(dst, c.want) << "src=\"" << c.src << "\" n=" << c.n << " rest=" << c.rest;
  }
}

TEST(GetParam, AnswersBytesWrittenOrMinusOneWhenAbsent) {
  char dst[16];
  EXPECT_EQ(GetParam("ab cd", 6, dst, sizeof dst, 2, false), 3);
  EXPECT_EQ(GetParam("ab ", 4, dst, sizeof dst, 2, false), -1);
  EXPECT_STREQ(dst, "");
}

TEST(GetParam, CutsAWordToItsBufferAndNeverWritesPast) {
  const std::string word(700, 'w');
  for (std::size_t cap : {500u, 100u, 52u, 12u, 1u}) {
    std::string buf(cap + 8, '#');
    const std::string src = word + " tail";
    GetParam(src.c_str(), src.size() + 1, buf.data(), cap, 1, true);
    EXPECT_EQ(std::strlen(buf.c_str()), cap - 1) << "cap " << cap;
    EXPECT_EQ(buf.substr(cap), std::string(8, '#')) << "cap " << cap;
  }
}

// The text ends at its NUL or at the end of the buffer, whichever comes
// first: each source lies at the very end of a heap block of its size, so
// that AddressSanitizer reports any read past it.
TEST(GetParam, StopsAtTheEndOfABufferWithoutANul) {
  struct Bounded {
    const char* bytes;  // the buffer's bytes, no NUL among them
    int n;
    bool rest;
    const char* want;
    int answer;
  };
  const Bounded cases[] = {
      {"abc", 1, false, "abc", 4},
      {"abc", 2, false, "", -1},
      {"abc", 1, true, "abc", 4},
      {"ab cd", 2, false, "cd", 3},
      {"ab cd", 2, true, "cd", 3},
      {"ab cd", 3, false, "", -1},
      {"a   ", 1, false, "a", 2},       // a word, then spaces to the end
      {"a   ", 2, false, "", 1},         // (as with a NUL: spaces, then the end)
      {"a   ", 1, true, "a   ", 5},
      {"a b ", 3, false, "", -1},
      {"    ", 1, false, "", 1},
      {"    ", 2, false, "", -1},
      {"a b", 2, true, "b", 2},
  };
  for (const Bounded& c : cases) {
    const std::size_t size = std::strlen(c.bytes);
    const std::unique_ptr<char[]> src(new char[size]);
    std::memcpy(src.get(), c.bytes, size);
    char dst[kParamBufSize];
    std::memset(dst, 'Z', sizeof dst);
    EXPECT_EQ(GetParam(src.get(), size, dst, sizeof dst, c.n, c.rest), c.answer)
        << "bytes=\"" << c.bytes << "\" n=" << c.n << " rest=" << c.rest;
    EXPECT_STREQ(dst, c.want) << "bytes=\"" << c.bytes << "\" n=" << c.n << " rest=" << c.rest;
  }
  // The bytes after the bound are never taken for the text, not even the
  // separator and word that follow the last space.
  const char beyond[] = "a  b";
  char dst[8];
  EXPECT_EQ(GetParam(beyond, 3, dst, sizeof dst, 2, false), 1);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(GetParam(beyond, 3, dst, sizeof dst, 1, true), 4);
  EXPECT_STREQ(dst, "a  ");
}

}  // namespace
