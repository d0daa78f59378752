// The tools' files where Windows lets one program keep others out: a
// database the bot holds is named as held, for reading and for replacing.
#include "tools/toolio.h"

#include <gtest/gtest.h>

#include <string>

#include "nicksys/kfile.h"
#include "tests/testutil.h"

namespace {

using ToolFilesWin32Test = ScratchTest;

TEST_F(ToolFilesWin32Test, AFileHeldByAnotherProgramIsSaidInThoseWords) {
  const char* kDb = "gorlix\\stat\\nicksys.dat";
  WriteFile("gorlix/stat/nicksys.dat", "the database");
  KFile bot(kDb);  // as the loaded library holds it: no sharing at all
  ASSERT_TRUE(bot.Open(KFile::kModeRead));
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(kDb, &bytes, &error));
  EXPECT_EQ(error, std::string(kDb) + ": is held by another program");
  Output out;
  ASSERT_TRUE(out.Open(kDb, true, &error)) << error;
  out.Write("replacement");
  EXPECT_FALSE(out.Commit(&error));
  EXPECT_EQ(error, std::string(kDb) + ": is held by another program");
  bot.Close();
  EXPECT_EQ(ReadFile("gorlix/stat/nicksys.dat"), "the database");
}

}  // namespace
