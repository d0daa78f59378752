/*
 * Checks a file image that is loaded into memory, changed there and written back whole. Most tests
 * follow one path: Load() brings the bytes in, Reset() and AppendBytes() or ResetForWrite()
 * replace them, and WriteBack() or the destructor puts them on disk. Between those calls the tests
 * compare length and capacity with the growth step given to the constructor, and the file with
 * what was there before. Injected faults check that a write which fails leaves the old file in
 * place.
 */
#include "nicksys/kbuffile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

using KBufFileTest = ScratchTest;

TEST_F(KBufFileTest, LoadingAMissingFileCreatesItEmpty) {
  KBufFile f("a.bin", 1000);
  ASSERT_TRUE(f.Load());
  EXPECT_TRUE(Exists("a.bin"));
  EXPECT_EQ(f.length(), 0u);
  // A load leaves one growth step to spare, so an empty file gets exactly 1000.
  EXPECT_EQ(f.capacity(), 1000u);
}

// A read longer than the image copies what there is and still succeeds. The position then rests on
// the last byte, not past it, so the next read gives 'z' again.
TEST_F(KBufFileTest, ReadBytesStopsOnTheLastByte) {
  WriteFile("a.bin", "xyz");
  KBufFile f("a.bin", 1000);
  ASSERT_TRUE(f.Load());
  char buf[6] = "-----";
  EXPECT_TRUE(f.ReadBytes(buf, 5));
  EXPECT_STREQ(buf, "xyz--");
  EXPECT_EQ(f.position(), 2u);
  EXPECT_TRUE(f.ReadBytes(buf, 1));
  EXPECT_EQ(buf[0], 'z');
}

// Appends keep every byte and grow the image a step at a time, never
// holding a step or more to spare; a writer that reserves its total first
// reaches the same capacity and grows no more while it appends.
TEST_F(KBufFileTest, AppendsGrowByStepsAndAReserveSparesTheSteps) {
  for (std::uint32_t total : {1u, 990u, 1000u, 1001u, 2500u, 123456u}) {
    WriteFile("a.bin", "old");
    std::string bytes;
    for (std::uint32_t i = 0; i < total; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    KBufFile stepwise("a.bin", 1000);
    ASSERT_TRUE(stepwise.Load());
    stepwise.Reset();
    // For a total of 1 this appends nothing and the next call brings the only byte.
    ASSERT_TRUE(stepwise.AppendBytes(bytes.data(), total / 2));
    ASSERT_TRUE(stepwise.AppendBytes(bytes.data() + total / 2, total - total / 2));
    EXPECT_EQ(stepwise.length(), total);
    EXPECT_EQ(stepwise.capacity() % 1000, 0u) << total;
    EXPECT_GE(stepwise.capacity(), total) << total;
    // Together with the two checks above this allows one capacity only: 1000 for a total of 1000,
    // 2000 for 1001 and 3000 for 2500.
    EXPECT_LT(stepwise.capacity() - total, 1000u) << total;
    KBufFile reserved("b.bin", 1000);
    ASSERT_TRUE(reserved.Load());
    reserved.Reset();
    // Reserved in one call, the room must come out as large as the stepwise growth made it, and
    // the append that follows must not change it.
    ASSERT_TRUE(reserved.ReserveForAppend(total));
    const std::uint32_t capacity = reserved.capacity();
    ASSERT_TRUE(reserved.AppendBytes(bytes.data(), total));
    EXPECT_EQ(reserved.capacity(), capacity) << total;
    EXPECT_EQ(capacity, stepwise.capacity()) << total;
    ASSERT_TRUE(stepwise.WriteBack());
    EXPECT_EQ(ReadFile("a.bin"), bytes) << total;
    // Neither writes anything at destruction that matters here.
    stepwise.Reset();
    reserved.Reset();
  }
}

TEST_F(KBufFileTest, WriteBackReplacesTheWholeFileAndEmptyDeletesIt) {
  WriteFile("a.bin", "old content");
  {
    KBufFile f("a.bin", 1000);
    ASSERT_TRUE(f.Load());
    f.Reset();
    f.AppendBytes("new", 3);
    EXPECT_TRUE(f.WriteBack());
    EXPECT_EQ(ReadFile("a.bin"), "new");
    EXPECT_EQ(ScratchFiles(), "a.bin gorlix");  // no temporary, lock or second name
    // An empty image has no file: writing it back removes the one on disk.
    f.Reset();
    EXPECT_TRUE(f.WriteBack());
    EXPECT_FALSE(Exists("a.bin"));
  }
  EXPECT_FALSE(Exists("a.bin"));  // destroying an empty image writes nothing
}

// Nothing is changed in the image here, yet the destructor writes it all the same, over whatever
// the file has come to hold since the load.
TEST_F(KBufFileTest, DestructorWritesTheImageBack) {
  WriteFile("a.bin", "image");
  {
    KBufFile f("a.bin", 1000);
    ASSERT_TRUE(f.Load());
    WriteFile("a.bin", "changed behind its back");
  }
  EXPECT_EQ(ReadFile("a.bin"), "image");
}

TEST_F(KBufFileTest, FailedWriteAtAnyStepLeavesTheOldFileWhole) {
  using kfault::Call;
  // Each pass makes the first call of one kind fail.
  for (Call step : {Call::kLock, Call::kCreate, Call::kCopyOwnership, Call::kWrite,
                    Call::kFlush, Call::kHold, Call::kRename}) {
    // Needed in every pass, since the one before leaves "new" in the file.
    WriteFile("a.bin", "old");
    KBufFile f("a.bin", 1000);
    ASSERT_TRUE(f.Load());
    f.Reset();
    f.AppendBytes("new", 3);
    // Armed only after Load(), so that the call that fails is one of WriteBack()'s own.
    kfault::FailAt(step, 1);
    EXPECT_FALSE(f.WriteBack()) << kfault::CallName(step);
    EXPECT_EQ(ReadFile("a.bin"), "old") << kfault::CallName(step);
    // A failed write must leave no half-made file behind either.
    EXPECT_EQ(ScratchFiles(), "a.bin gorlix") << kfault::CallName(step);
    kfault::FailAt(step, 0);
    EXPECT_TRUE(f.WriteBack());  // and the next try goes through
    EXPECT_EQ(ReadFile("a.bin"), "new");
  }
}

// The image in chunks of a few bytes behaves as one buffer: what is loaded,
// appended and rebuilt reads back and writes back byte for byte.
TEST_F(KBufFileTest, ChunkedImageReadsAppendsAndWritesBackAsOneBuffer) {
  const std::string content = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Sizes around the 36 bytes of content: single bytes, chunks with a short last one (7 leaves 1
  // byte over), an exact fit, one more than that, and far more.
  for (std::uint32_t chunk : {1u, 2u, 5u, 7u, 36u, 37u, 1000u}) {
    WriteFile("a.bin", content);
    KBufFile f("a.bin", 10, chunk);
    ASSERT_TRUE(f.Load()) << chunk;
    EXPECT_EQ(f.length(), content.size()) << chunk;
    EXPECT_EQ(f.capacity(), content.size() + 10) << chunk;
    std::string whole;
    for (std::size_t i = 0; i < f.chunk_count(); ++i) {
      EXPECT_LE(f.chunk_length(i), chunk);
      whole.append(reinterpret_cast<const char*>(f.chunk(i)), f.chunk_length(i));
    }
    EXPECT_EQ(whole, content) << chunk;
    char buf[40] = {};
    ASSERT_TRUE(f.ReadBytes(buf, 40));
    EXPECT_EQ(std::string(buf, content.size()), content) << chunk;
    // These 32 bytes meet a spare room of 10, so the append has to grow the image by more than one
    // step and run on across chunks.
    const std::string more = "+more bytes than one growth step";
    ASSERT_TRUE(f.AppendBytes(more.data(), static_cast<std::uint32_t>(more.size())));
    EXPECT_EQ(f.length(), content.size() + more.size());
    ASSERT_TRUE(f.WriteBack()) << chunk;
    EXPECT_EQ(ReadFile("a.bin"), content + more) << chunk;
    // Rebuilt at other sizes, chunk by chunk, kept or replaced as needed.
    for (std::uint32_t total : {70u, 3u, 0u, 100u}) {
      ASSERT_TRUE(f.ResetForWrite(total, 4)) << chunk << " " << total;
      // The length is set before any byte is written; the loop below then fills the chunks in
      // place.
      EXPECT_EQ(f.length(), total);
      std::string want;
      for (std::size_t i = 0; i < f.chunk_count(); ++i) {
        for (std::uint32_t b = 0; b < f.chunk_length(i); ++b) {
          // The letter follows the position in the whole image, not in the chunk, so chunks
          // written in the wrong order would usually show.
          const char c = static_cast<char>('A' + want.size() % 26);
          const_cast<std::uint8_t*>(f.chunk(i))[b] = static_cast<std::uint8_t>(c);
          want.push_back(c);
        }
      }
      EXPECT_EQ(want.size(), total);
      ASSERT_TRUE(f.WriteBack());
      // With a total of 0 the write back has removed the file, so there is nothing to compare.
      if (total > 0) {
        EXPECT_EQ(ReadFile("a.bin"), want) << chunk << " " << total;
      }
    }
  }
}

// Opening for reading creates the missing file and keeps it held, even against a second opener in
// the same process. The refused load leaves the image unloaded.
TEST_F(KBufFileTest, FileHeldByAnotherOpenerFailsToLoad) {
  KFile holder("a.bin");
  ASSERT_TRUE(holder.Open(KFile::kModeRead));
  KBufFile f("a.bin", 1000);
  EXPECT_FALSE(f.Load());
  EXPECT_FALSE(f.loaded());
}

}  // namespace
