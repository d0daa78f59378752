#include "host/getparam.h"

#include <gtest/gtest.h>

#include <cstring>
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
    GetParam(c.src, dst, sizeof dst, c.n, c.rest);
    EXPECT_STREQ(dst, c.want) << "src=\"" << c.src << "\" n=" << c.n << " rest=" << c.rest;
  }
}

TEST(GetParam, AnswersBytesWrittenOrMinusOneWhenAbsent) {
  char dst[16];
  EXPECT_EQ(GetParam("ab cd", dst, sizeof dst, 2, false), 3);
  EXPECT_EQ(GetParam("ab ", dst, sizeof dst, 2, false), -1);
  EXPECT_STREQ(dst, "");
}

TEST(GetParam, CutsAWordToItsBufferAndNeverWritesPast) {
  const std::string word(700, 'w');
  for (std::size_t cap : {500u, 100u, 52u, 12u, 1u}) {
    std::string buf(cap + 8, '#');
    GetParam((word + " tail").c_str(), buf.data(), cap, 1, true);
    EXPECT_EQ(std::strlen(buf.c_str()), cap - 1) << "cap " << cap;
    EXPECT_EQ(buf.substr(cap), std::string(8, '#')) << "cap " << cap;
  }
}

}  // namespace
