#include "host/command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/lifecycle.h"
#include "host/moduletest.h"

namespace {

using CommandTest = ModuleTest;

TEST_F(CommandTest, MissingRequiredParameterHaltsAndLeavesTheBufferAsItCame) {
  for (int id = 0; id < CommandCount(); ++id) {
    const char* name = CommandName(id);
    for (const char* data : {"", "   "}) {
      const int code = Run(name, data);
      // A command with parameters halts; one without never does.
      if (code == RC_HALT) {
        EXPECT_EQ(std::memcmp(before_, buf_, sizeof buf_), 0) << name;
      } else {
        EXPECT_TRUE(code == RC_CONTINUE || code == RC_RESULT) << name;
      }
    }
  }
  EXPECT_EQ(Run("addrec", ""), RC_HALT);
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

TEST(CommandCall, ResultIsCutToTheDataBufferAndNothingPastItIsWritten) {
  char buf[kDataBufSize + 16];
  std::memset(buf, '#', sizeof buf);
  CommandCall call{buf, {}};
  EXPECT_EQ(call.Text(std::string(2000, 'x')), RC_RESULT);
  EXPECT_EQ(std::strlen(buf), static_cast<std::size_t>(kDataBufSize - 1));
  for (std::size_t i = kDataBufSize; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#');
}

TEST(CommandTable, NamesAreUniqueAndLowerCase) {
  for (int a = 0; a < CommandCount(); ++a) {
    for (const char* p = CommandName(a); *p; ++p) {
      EXPECT_TRUE(*p >= 'a' && *p <= 'z') << CommandName(a);
    }
    for (int b = a + 1; b < CommandCount(); ++b) {
      EXPECT_STRNE(CommandName(a), CommandName(b));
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
