// The file layer at its limits: sizes that would pass 32 bits, growth steps
// that cannot grow, objects that are failed or not loaded, reads that fail
// part way. Each must answer failure and leave the file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "nicksys/kbuffile.h"
#include "nicksys/kfile.h"
#include "nicksys/knicksysfile.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

using FileLimitsTest = ScratchTest;

TEST_F(FileLimitsTest, AFileThatCannotBeOpenedAnswersNothing) {
  KFile f("no/such/dir/a.bin");
  char buf[4];
  EXPECT_EQ(f.Size(), 0u);
  EXPECT_FALSE(f.Seek(0));
  EXPECT_FALSE(f.ReadFully(buf, 4));
  EXPECT_FALSE(f.WriteFully("abc", 3));
  EXPECT_FALSE(f.Flush());  // nothing is open
  EXPECT_FALSE(Exists("no"));
}

TEST_F(FileLimitsTest, TransfersRefuseTheOtherModeAndTheEndOfTheFile) {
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

TEST_F(FileLimitsTest, AnInjectedReadFailsTheReadAndTheLoad) {
  WriteFile("a.bin", "abc");
  KFile f("a.bin");
  char buf[4];
  kfault::FailAt(kfault::Call::kRead, 1);
  EXPECT_FALSE(f.Read(buf, 3));
  EXPECT_TRUE(f.Read(buf, 3));
  f.Close();
  KBufFile b("a.bin", 1000);
  kfault::FailAt(kfault::Call::kRead, 1);
  EXPECT_FALSE(b.Load());
  EXPECT_FALSE(b.loaded());
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_TRUE(b.Load());
  EXPECT_EQ(b.length(), 3u);
}

TEST_F(FileLimitsTest, LoadingAgainWritesTheImageBackFirst) {
  WriteFile("a.bin", "abc");
  KBufFile b("a.bin", 16);
  ASSERT_TRUE(b.Load());
  ASSERT_TRUE(b.AppendBytes("d", 1));
  ASSERT_TRUE(b.Load());
  EXPECT_EQ(b.length(), 4u);
  EXPECT_EQ(ReadFile("a.bin"), "abcd");
}

TEST_F(FileLimitsTest, AnImageWhoseSpareRoomPasses32BitsIsNotLoaded) {
  WriteFile("a.bin", "abc");
  KBufFile b("a.bin", 0xFFFFFFFFu);
  EXPECT_FALSE(b.Load());
  EXPECT_FALSE(b.failed());
  EXPECT_EQ(ReadFile("a.bin"), "abc");
}

TEST_F(FileLimitsTest, ReadBytesAndAppendBytesOfNothing) {
  WriteFile("a.bin", "abc");
  KBufFile b("a.bin", 16);
  char buf[4] = "---";
  EXPECT_FALSE(b.ReadBytes(buf, 1));  // not loaded
  EXPECT_FALSE(b.AppendBytes("x", 1));
  EXPECT_FALSE(b.Grow());
  EXPECT_FALSE(b.ReserveForAppend(1));
  b.Reset();
  b.Release();  // not loaded: nothing to write
  EXPECT_EQ(ReadFile("a.bin"), "abc");
  ASSERT_TRUE(b.Load());
  EXPECT_TRUE(b.ReadBytes(buf, 0));
  EXPECT_TRUE(b.ReadBytes(buf, 2));
  EXPECT_STREQ(buf, "ab-");
  EXPECT_TRUE(b.AppendBytes("x", 0));
  EXPECT_EQ(b.length(), 3u);
  b.Reset();
  EXPECT_TRUE(b.ReadBytes(buf, 2));  // an empty image copies nothing
}

TEST_F(FileLimitsTest, SizesThatPass32BitsFailTheImage) {
  {
    KBufFile b("a.bin", 16);
    ASSERT_TRUE(b.Load());
    ASSERT_TRUE(b.AppendBytes("x", 1));
    // The bytes are never read: the count alone is refused.
    EXPECT_FALSE(b.AppendBytes("x", 0xFFFFFFFFu));
    EXPECT_TRUE(b.failed());
  }
  {
    KBufFile b("b.bin", 2);
    ASSERT_TRUE(b.Load());
    EXPECT_FALSE(b.ReserveForAppend(0xFFFFFFFFu));  // two-byte steps pass 2^32
    EXPECT_TRUE(b.failed());
  }
  EXPECT_EQ(ReadFile("a.bin"), "");
  EXPECT_EQ(ReadFile("b.bin"), "");
}

// A growth step of 0 can never make room: the first growth fails the
// image, and a failed image refuses everything and is never written.
TEST_F(FileLimitsTest, AnImageThatCannotGrowFailsAndRefusesEverything) {
  WriteFile("a.bin", "abc");
  KBufFile b("a.bin", 0);
  ASSERT_TRUE(b.Load());
  EXPECT_FALSE(b.ReserveForAppend(10));
  EXPECT_TRUE(b.failed());
  KBufFile c("a.bin", 0);
  ASSERT_TRUE(c.Load());
  EXPECT_FALSE(c.AppendBytes("d", 1));
  EXPECT_TRUE(c.failed());
  char buf[4];
  EXPECT_FALSE(c.Load());
  EXPECT_FALSE(c.ReadBytes(buf, 1));
  EXPECT_FALSE(c.AppendBytes("d", 1));
  EXPECT_FALSE(c.Grow());
  EXPECT_FALSE(c.ReserveForAppend(1));
  c.Reset();
  EXPECT_FALSE(c.WriteBack());
  c.Release();
  // The file layer underneath is failed too.
  EXPECT_FALSE(c.Open(KFile::kModeRead));
  EXPECT_FALSE(c.Read(buf, 1));
  EXPECT_FALSE(c.Write("x", 1));
  EXPECT_EQ(c.Size(), 0u);
  EXPECT_FALSE(c.Seek(0));
  EXPECT_FALSE(c.Flush());
  EXPECT_FALSE(c.Close());
  EXPECT_FALSE(c.Remove());
  EXPECT_EQ(ReadFile("a.bin"), "abc");
}

// A new database whose header cannot be written leaves the new file
// empty and says so; the database in memory stays usable, and its save
// writes it.
TEST_F(FileLimitsTest, ANewDatabaseThatCannotWriteItsHeaderLeavesTheFileEmpty) {
  kfault::FailAt(kfault::Call::kWrite, 1);
  KNickSysFile db("gorlix/stat/nicksys.dat", 1000);
  EXPECT_FALSE(db.failed());
  EXPECT_EQ(ReadFile("gorlix/stat/nicksys.dat"), "");
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find("(the new, empty database) not saved"),
            std::string::npos);
  db.AddRecord("Alice");
  db.SaveDatabase();
  KNickSysFile again("gorlix/stat/nicksys.dat.bak", 1000);
  EXPECT_EQ(again.record_count(), 0u);  // the empty file it replaced
}

}  // namespace
