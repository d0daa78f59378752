#include "nicksys/kfile.h"

#include <gtest/gtest.h>

#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

using KFileTest = ScratchTest;

TEST_F(KFileTest, ReadOpenCreatesAMissingFileEmpty) {
  KFile f("a.bin");
  EXPECT_TRUE(f.Open(KFile::kModeRead));
  EXPECT_TRUE(Exists("a.bin"));
  EXPECT_EQ(f.Size(), 0u);
  char c;
  EXPECT_FALSE(f.Read(&c, 1));  // end of file
  EXPECT_TRUE(f.Read(&c, 0));
  EXPECT_FALSE(f.Open(KFile::kModeRead));  // already open
}

// A file that cannot be opened answers nothing, and nothing is created.
TEST_F(KFileTest, MissingDirectoryFailsToOpenAndCreatesNothing) {
  KFile f("no/such/dir/a.bin");
  char buf[4];
  EXPECT_FALSE(f.Open(KFile::kModeRead));
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.Size(), 0u);
  EXPECT_FALSE(f.Seek(0));
  EXPECT_FALSE(f.ReadFully(buf, 4));
  EXPECT_FALSE(f.WriteFully("abc", 3));
  EXPECT_FALSE(f.Flush());  // nothing is open
  EXPECT_FALSE(Exists("no"));
}

TEST_F(KFileTest, ModesDoNotSwitchAndWritesAppendAfterReopening) {
  WriteFile("a.bin", "abc");
  KFile f("a.bin");
  // Zero-filled, so the three bytes of the short read are followed by a NUL and compare as a
  // string.
  char buf[10] = {};
  EXPECT_TRUE(f.Read(buf, 10));  // a short read succeeds
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(f.Write("x", 1));  // open for reading
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.Close());  // closing a closed file succeeds
  EXPECT_TRUE(f.Write("de", 0));  // count 0: the text without its NUL
  EXPECT_TRUE(f.Write("", 0));
  EXPECT_FALSE(f.Read(buf, 1));  // open for writing
  f.Close();
  EXPECT_EQ(ReadFile("a.bin"), "abcde");
}

TEST_F(KFileTest, WholeTransfersRefuseTheOtherModeAndTheEndOfTheFile) {
  WriteFile("a.bin", "abc");
  KFile f("a.bin");
  char buf[8];
  ASSERT_TRUE(f.Seek(1));  // opens for reading
  EXPECT_FALSE(f.WriteFully("x", 1));
  EXPECT_FALSE(f.ReadFully(buf, 3));  // two bytes are left
  f.Close();
  ASSERT_TRUE(f.Write("d", 1));       // opens for writing
  EXPECT_FALSE(f.ReadFully(buf, 1));
  f.Close();
  EXPECT_EQ(ReadFile("a.bin"), "abcd");
}

// A failed object (as the database makes itself when it must never write
// its file again) refuses every operation and leaves the file as it is.
TEST_F(KFileTest, AFailedFileRefusesEverything) {
  struct FailedFile : KFile {
    explicit FailedFile(const char* path) : KFile(path) { SetFailed(); }
  };
  WriteFile("a.bin", "abc");
  FailedFile f("a.bin");
  char buf[4];
  EXPECT_TRUE(f.failed());
  EXPECT_FALSE(f.Open(KFile::kModeRead));
  EXPECT_FALSE(f.OpenWaiting(KFile::kModeWrite));
  EXPECT_FALSE(f.Create());
  EXPECT_FALSE(f.Read(buf, 1));
  EXPECT_FALSE(f.ReadFully(buf, 1));
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_FALSE(f.WriteFully("x", 1));
  EXPECT_EQ(f.Size(), 0u);
  EXPECT_FALSE(f.Seek(0));
  EXPECT_FALSE(f.Flush());
  EXPECT_FALSE(f.Close());
  EXPECT_FALSE(f.Remove());
  EXPECT_EQ(ReadFile("a.bin"), "abc");
}

TEST_F(KFileTest, SeekAndSize) {
  WriteFile("a.bin", "0123456789");
  KFile f("a.bin");
  EXPECT_EQ(f.Size(), 10u);
  EXPECT_TRUE(f.Seek(6));
  // One byte more than is read, so the text stays terminated: from offset 6, three bytes are
  // "678".
  char buf[4] = {};
  EXPECT_TRUE(f.Read(buf, 3));
  EXPECT_STREQ(buf, "678");
}

TEST_F(KFileTest, NoSecondOpenerWhileOpenThisProcessIncluded) {
  KFile first("a.bin");
  KFile second("a.bin");
  ASSERT_TRUE(first.Open(KFile::kModeWrite));
  EXPECT_FALSE(second.Open(KFile::kModeRead));
  EXPECT_FALSE(second.Open(KFile::kModeWrite));
  first.Close();
  EXPECT_TRUE(second.Open(KFile::kModeRead));
}

TEST_F(KFileTest, RemoveClosesFirstThenDeletes) {
  KFile f("a.bin");
  ASSERT_TRUE(f.Write("x", 1));
  EXPECT_TRUE(f.Remove());
  EXPECT_FALSE(Exists("a.bin"));
  EXPECT_FALSE(f.Remove());  // nothing left to delete
}

TEST_F(KFileTest, BackslashesInPathsAreSeparators) {
  KFile f("gorlix\\stat\\a.bin");
  ASSERT_TRUE(f.Write("x", 1));
  f.Close();
  EXPECT_EQ(ReadFile("gorlix/stat/a.bin"), "x");
}

TEST_F(KFileTest, InjectedStepFailsOnceAtTheChosenCall) {
  KFile f("a.bin");
  kfault::FailAt(kfault::Call::kWrite, 2);
  EXPECT_TRUE(f.Write("a", 1));
  EXPECT_FALSE(f.Write("b", 1));
  EXPECT_TRUE(f.Write("c", 1));
  f.Close();
  EXPECT_EQ(ReadFile("a.bin"), "ac");
  char buf[4];
  kfault::FailAt(kfault::Call::kRead, 1);
  EXPECT_FALSE(f.Read(buf, 2));
  EXPECT_TRUE(f.Read(buf, 2));
}

}  // namespace
