// The tools' file reading where POSIX can make a file that is not a file.
#include "tools/toolio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/testutil.h"

namespace {

using ToolInputPosixTest = ScratchTest;

// A FIFO in place of the database would block a reader forever: the tools
// (nicksys info, check, export, ...) refuse it without opening it, as the
// library's load does.
TEST_F(ToolInputPosixTest, AFifoIsRefusedWithoutBlocking) {
  const char* kDb = "gorlix/stat/nicksys.dat";
  ASSERT_EQ(::mkfifo(kDb, 0600), 0);
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(kDb, &bytes, &error, 1u << 30));
  EXPECT_EQ(error, std::string(kDb) + ": is not a regular file");
}

}  // namespace
