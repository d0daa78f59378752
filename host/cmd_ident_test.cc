// unidentifyall through the runner: it stamps the clock's current time.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "host/command.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "tests/testutil.h"

namespace {

class CmdIdentTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    LoadModule();
  }
  void TearDown() override {
    UnloadModule(0);
    ScratchTest::TearDown();
  }
  std::string Run(CommandId id, const char* data) {
    std::strcpy(buf_, data);
    RunCommand(id, buf_);
    return buf_;
  }
  char buf_[kDataBufSize];
};

TEST_F(CmdIdentTest, UnidentifyAllStampsTheCurrentTime) {
  Run(CommandId::addrec, "Bob");
  Run(CommandId::modidentify, "Bob 1");
  const std::time_t before = std::time(nullptr);
  Run(CommandId::unidentifyall, "");
  const std::time_t after = std::time(nullptr);
  const std::int32_t stamped = ReadInt(Run(CommandId::getunidenttime, "Bob").c_str());
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after);
  EXPECT_EQ(Run(CommandId::getidentify, "Bob"), "0");
}

}  // namespace
