#include "host/command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/lifecycle.h"
#include "tests/moduletest.h"

namespace {

using CommandTest = ModuleTest;

// Every row of the command table with its words, as the runner reads them.
struct TableRow {
  const char* name;
  const char* words;
};
constexpr TableRow kTable[] = {
#define CMD(name, words, handler) {#name, words},
#include "host/commands.inc"
#undef CMD
};

// How many words a command needs: up to and including its last required
// one, as the runner reads its words. The rows whose handlers take their
// own words say it in their comments; a new such row fails the test until
// it is listed here.
int RequiredWords(const TableRow& row) {
  if (std::strcmp(row.words, "*") == 0) {
    if (std::strcmp(row.name, "addfloodprot") == 0) return 3;    // time nick window
    if (std::strcmp(row.name, "addidfloodprot") == 0) return 4;  // time id window text
    ADD_FAILURE() << row.name << " takes its own words: list how many it needs";
    return 0;
  }
  int position = 0;
  int needed = 0;
  ParamSpec spec;
  for (const char* words = row.words; NextParam(words, &spec);) {
    ++position;
    if (spec.required) needed = position;
  }
  return needed;
}

// A command missing its last required word halts and leaves the buffer as
// it came (so does one given nothing); one given every word it needs, or
// one that needs none, never halts, and a continue leaves the buffer too.
TEST_F(CommandTest, ACommandHaltsExactlyWhenARequiredWordIsMissing) {
  ASSERT_EQ(static_cast<int>(std::size(kTable)), CommandCount());
  for (int id = 0; id < CommandCount(); ++id) {
    const TableRow& row = kTable[id];
    ASSERT_STREQ(row.name, CommandName(id));
    const int needed = RequiredWords(row);
    std::string all, short_one;
    for (int w = 0; w < needed; ++w) {
      if (w + 1 < needed) short_one += (w == 0 ? "" : " ") + std::string("1");
      all += (w == 0 ? "" : " ") + std::string("1");
    }
    struct Case {
      std::string data;
      bool halts;
    };
    const Case cases[] = {
        {"", needed > 0}, {"   ", needed > 0}, {short_one, needed > 0}, {all, false}};
    for (const Case& c : cases) {
      const int code = Run(row.name, c.data);
      SCOPED_TRACE(std::string(row.name) + " \"" + row.words + "\" on \"" + c.data + "\"");
      if (c.halts) {
        EXPECT_EQ(code, RC_HALT);
      } else {
        EXPECT_TRUE(code == RC_CONTINUE || code == RC_RESULT) << "code " << code;
      }
      if (code != RC_RESULT) {
        EXPECT_EQ(std::memcmp(before_, buf_, sizeof buf_), 0);
      }
    }
  }
  EXPECT_EQ(Run("changename", "Only"), RC_HALT);
  EXPECT_EQ(Run("getnumrecs", ""), RC_RESULT);
}

TEST_F(CommandTest, BufferIsUntouchedByContinueAndHoldsTheResultAfterResult) {
  const std::string line = "Bob  and more";
  EXPECT_EQ(Run("addrec", line), RC_CONTINUE);
  EXPECT_EQ(Text(), line);
  EXPECT_EQ(Run("getuindex", "bob"), RC_RESULT);
  EXPECT_EQ(Text(), "0");
  EXPECT_EQ(Run("getuindex", "nobody"), RC_RESULT);
  EXPECT_EQ(Text(), "-1");
  EXPECT_EQ(Run("getnumrecs", "ignored words"), RC_RESULT);
  EXPECT_EQ(Text(), "1");
}

TEST_F(CommandTest, LongParametersAreCutToTheirBuffer) {
  const std::string name(700, 'n');
  EXPECT_EQ(Run("addrec", name), RC_CONTINUE);
  EXPECT_EQ(Run("getuindex", name.substr(0, 499)), RC_RESULT);
  EXPECT_EQ(Text(), "0");
}

// A data buffer of 900 bytes with no NUL among them, at the very end of a
// heap block of its size: AddressSanitizer (the sanitize build) reports a
// read or a write past it; every build checks the codes and the buffer.
TEST_F(CommandTest, NoCommandReadsPastByte900OfABufferWithoutANul) {
  std::vector<std::string> fills;
  fills.push_back(std::string(kDataBufSize, 'x'));
  fills.push_back("x" + std::string(kDataBufSize - 1, ' '));   // a word, then spaces
  fills.push_back(std::string(kDataBufSize, ' '));
  std::string words, numbers;
  while (words.size() < static_cast<std::size_t>(kDataBufSize)) words += "Bob ";
  while (numbers.size() < static_cast<std::size_t>(kDataBufSize)) numbers += "1 ";
  fills.push_back(words.substr(0, kDataBufSize));
  fills.push_back(numbers.substr(0, kDataBufSize));
  fills.push_back(numbers.substr(0, kDataBufSize - 1) + "7");  // the last word at the end
  for (const std::string& fill : fills) {
    for (int id = 0; id < CommandCount(); ++id) {
      const std::unique_ptr<char[]> data(new char[kDataBufSize]);
      std::memcpy(data.get(), fill.data(), kDataBufSize);
      const int code = RunCommand(static_cast<CommandId>(id), data.get());
      const char* name = CommandName(id);
      ASSERT_TRUE(code == RC_HALT || code == RC_CONTINUE || code == RC_RESULT) << name;
      if (code == RC_RESULT) {
        EXPECT_NE(std::memchr(data.get(), '\0', kDataBufSize), nullptr) << name;
      } else {
        EXPECT_EQ(std::memcmp(data.get(), fill.data(), kDataBufSize), 0) << name;
      }
    }
  }
}

// What lies after byte 900 is no part of the text: words there are not
// taken, so a command whose words end inside the buffer misses the rest.
TEST_F(CommandTest, BytesAfterTheDataBufferAreNeverTakenForWords) {
  struct Row {
    const char* command;
    std::string data;     // the 900 bytes
    int code;
  };
  const auto padded = [](std::string s) {
    s.resize(kDataBufSize, ' ');
    return s;
  };
  const Row rows[] = {
      {"addrec", padded("Ann"), RC_CONTINUE},
      {"changename", padded("Bea"), RC_HALT},
      {"addeaddress", padded("Ann"), RC_HALT},
      {"getstat", padded("Ann"), RC_HALT},
      {"modstat", padded("Ann scores"), RC_HALT},
      {"addfloodprot", padded("5 nick"), RC_HALT},
      {"addidfloodprot", padded("5 id 10"), RC_HALT},
      {"modinfo", padded("Ann"), RC_CONTINUE},
  };
  for (const Row& row : rows) {
    std::vector<char> block(kDataBufSize + 32, '\0');
    std::memcpy(block.data(), row.data.data(), kDataBufSize);
    std::memcpy(block.data() + kDataBufSize, "Zed scores 7 text", 17);  // then NULs
    int id = 0;
    while (id < CommandCount() && std::strcmp(CommandName(id), row.command) != 0) ++id;
    ASSERT_LT(id, CommandCount()) << row.command;
    EXPECT_EQ(RunCommand(static_cast<CommandId>(id), block.data()), row.code) << row.command;
  }
  EXPECT_EQ(Run("getuindex", "Ann"), RC_RESULT);
  EXPECT_EQ(Text(), "0");
  EXPECT_EQ(Run("getuindex", "Zed"), RC_RESULT);
  EXPECT_EQ(Text(), "-1");
  EXPECT_EQ(Run("getnumeaddress", "Ann"), RC_RESULT);
  EXPECT_EQ(Text(), "0");
  // The info is the rest of the line from word 2, which the padding leaves
  // empty: nothing of "Zed" reaches it.
  EXPECT_EQ(Run("getinfo", "Ann"), RC_RESULT);
  EXPECT_EQ(Text(), "");
}

TEST(CommandCall, ResultIsCutToTheDataBufferAndNothingPastItIsWritten) {
  char buf[kDataBufSize + 16];
  std::memset(buf, '#', sizeof buf);
  CommandCall call{buf, {}};
  EXPECT_EQ(call.Text(std::string(2000, 'x')), RC_RESULT);
  EXPECT_EQ(std::strlen(buf), static_cast<std::size_t>(kDataBufSize - 1));
  for (std::size_t i = kDataBufSize; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#');
}

// (Two rows of one name cannot build: each name is an enumerator and an
// export.) Names are short lower-case words, as the scripts spell them.
TEST(CommandTable, NamesAreLowerCaseWords) {
  for (int a = 0; a < CommandCount(); ++a) {
    EXPECT_GT(std::strlen(CommandName(a)), 0u) << a;
    for (const char* p = CommandName(a); *p; ++p) {
      EXPECT_TRUE(*p >= 'a' && *p <= 'z') << CommandName(a);
    }
  }
}

TEST(CommandRunner, DoesNothingOutsideLoadAndUnload) {
  char buf[kDataBufSize] = "Bob";
  ASSERT_FALSE(ModuleLoaded());
  EXPECT_EQ(RunCommand(static_cast<CommandId>(0), buf), RC_CONTINUE);
  EXPECT_STREQ(buf, "Bob");
}

}  // namespace
