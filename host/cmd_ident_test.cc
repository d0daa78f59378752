// unidentifyall through the runner: it stamps the clock's current time.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "host/command.h"
#include "host/lifecycle.h"
#include "tests/moduletest.h"
#include "host/numconv.h"

namespace {

using CmdIdentTest = ModuleTest;

TEST_F(CmdIdentTest, UnidentifyAllStampsTheCurrentTime) {
  Run("addrec", "Bob");
  // Identifies Bob first, so that the 0 expected at the end must come from unidentifyall.
  Run("modidentify", "Bob 1");
  // The clock is read on both sides of the command; the stamp must lie between, and may equal both
  // within one second.
  const std::time_t before = std::time(nullptr);
  Run("unidentifyall", "");
  const std::time_t after = std::time(nullptr);
  Run("getunidenttime", "Bob");
  const std::int32_t stamped = ReadInt(Text().c_str());
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after);
  Run("getidentify", "Bob");
  EXPECT_EQ(Text(), "0");
}

}  // namespace
