// Paths in either slash form, and outputs that appear whole or not at all.
#include "tools/toolio.h"

#include <gtest/gtest.h>

#include <utility>

#include "nicksys/kfile.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

using OutputTest = ScratchTest;

TEST_F(OutputTest, BothSlashFormsNameTheSameFile) {
  WriteFile("gorlix/stat/x.txt", "data");
  std::string bytes, error;
  ASSERT_TRUE(ReadWholeFile("gorlix\\stat\\x.txt", &bytes, &error)) << error;
  EXPECT_EQ(bytes, "data");
  Output out;
  ASSERT_TRUE(out.Open("gorlix\\stat\\y.txt", false, &error)) << error;
  out.Write("new");
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(ReadFile("gorlix/stat/y.txt"), "new");
}

TEST_F(OutputTest, ReplacesOnlyWithForceAndKeepsTheOldFile) {
  std::string error;
  WriteFile("f", "old");
  {
    Output out;
    EXPECT_FALSE(out.Open("f", false, &error));
    EXPECT_EQ(error, "f: exists (--force replaces it and keeps it as f.bak)");
  }
  {
    Output out;
    ASSERT_TRUE(out.Open("f", true, &error));
    out.Write(std::string(3 << 20, 'x'));  // beyond one chunk
    EXPECT_EQ(ReadFile("f"), "old");       // nothing replaced before the commit
    ASSERT_TRUE(out.Commit(&error)) << error;
  }
  EXPECT_EQ(ReadFile("f"), std::string(3 << 20, 'x'));
  EXPECT_EQ(ReadFile("f.bak"), "old");
  EXPECT_FALSE(Exists("f.tmp"));
  {
    Output out;  // again: the backup is replaced too
    ASSERT_TRUE(out.Open("f", true, &error));
    out.Write("third");
    ASSERT_TRUE(out.Commit(&error)) << error;
  }
  EXPECT_EQ(ReadFile("f"), "third");
  EXPECT_EQ(ReadFile("f.bak"), std::string(3 << 20, 'x'));
  {
    Output out;  // given up before the commit: the old file stays
    ASSERT_TRUE(out.Open("f", true, &error));
    out.Write(std::string(2 << 20, 'y'));
  }
  EXPECT_EQ(ReadFile("f"), "third");
  EXPECT_FALSE(Exists("f.tmp"));
  EXPECT_FALSE(Output().Open("gorlix", true, &error));  // a directory
  EXPECT_EQ(error, "gorlix: exists and is not a regular file");
}

TEST_F(OutputTest, AFailedWriteOrReplaceKeepsTheTarget) {
  std::string error;
  WriteFile("f", "old");
  using kfault::Call;
  // (The first rename is the backup's, which does not stop the replace.)
  kfault::UseSwapInBackup(false);
  for (auto [step, nth] : {std::pair{Call::kCreate, 1}, {Call::kWrite, 1}, {Call::kFlush, 1},
                           {Call::kRename, 2}}) {
    kfault::FailAt(step, nth);
    Output out;
    ASSERT_TRUE(out.Open("f", true, &error));
    out.Write("new");
    EXPECT_FALSE(out.Commit(&error)) << kfault::CallName(step);
    kfault::FailAt(step, 0);
  }
  EXPECT_EQ(ReadFile("f"), "old");
  EXPECT_EQ(ScratchFiles(), "f f.bak gorlix");  // (the failed rename came after the backup's)
  Output missing_dir;  // refused before any work is done
  EXPECT_FALSE(missing_dir.Open("no/such/dir/f", false, &error));
  EXPECT_EQ(error, "no/such/dir/f: no such directory");

}

}  // namespace
