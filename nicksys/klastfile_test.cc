// KLastFile: the record of the last loaded or saved file tells the file
// unchanged, deleted, replaced and written in place apart, and its second
// name (a link, or a copy where links are refused) keeps the bytes through
// a delete and a rename over the file.
#include "nicksys/klastfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nicksys/imagehash.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;

class LastFileTest : public ScratchTest {
 protected:
  static constexpr const char* kMine = "the bytes of the last save, long enough to span a stripe";

  // Writes `bytes` as the file and records it.
  bool WriteAndRecord(KLastFile& last, const std::string& bytes) {
    WriteFile(kDbPath, bytes);
    const std::int64_t clock = kport::FileClock();
    kport::FileStamp stamp;
    EXPECT_TRUE(kport::Stamp(kDbPath, &stamp));
    return last.Record(stamp, clock, bytes.size(), ImageHash::Of(bytes.data(), bytes.size()));
  }
  // How many files beside the database end in `suffix`.
  static int CountEnding(const std::string& suffix) {
    return static_cast<int>(NamesEnding(kStatDir, suffix).size());
  }
};

using State = KLastFile::State;

TEST_F(LastFileTest, TellsEachChangeAndPutsTheBytesBackAfterADeleteOrARenameOver) {
  struct Case {
    const char* what;
    void (*change)();
    State state;
    bool image_kept;  // K still holds the recorded bytes
  };
  static const Case kCases[] = {
      {"nothing", [] {}, State::kSame, true},
      {"mode changed",
       [] { fs::permissions(kDbPath, fs::perms::owner_read | fs::perms::owner_write); },
       State::kSame, true},
      {"a link added", [] { fs::create_hard_link(kDbPath, "gorlix/stat/extra"); }, State::kSame,
       true},
      {"deleted", [] { fs::remove(kDbPath); }, State::kMissing, true},
      {"renamed over",
       [] {
         WriteFile("gorlix/stat/edited", "another program's file");
         fs::rename("gorlix/stat/edited", kDbPath);
       },
       State::kReplaced, true},
      {"written in place, same size",
       [] {
         std::string other = kMine;
         other[10] = 'X';
         WriteFile(kDbPath, other);
       },
       State::kWrittenInPlace, false},
      {"cut short in place", [] { fs::resize_file(kDbPath, 5); }, State::kWrittenInPlace, false},
      {"written in place, same size, its write time put back",
       [] {
         const auto time = fs::last_write_time(kDbPath);
         std::string other = kMine;
         other[3] = 'Y';
         WriteFile(kDbPath, other);
         fs::last_write_time(kDbPath, time);
       },
       State::kWrittenInPlace, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EmptyStatDir();
    KLastFile last(kDbPath);
    EXPECT_EQ(last.Compare(), State::kNone);
    ASSERT_TRUE(WriteAndRecord(last, kMine));
    ASSERT_EQ(CountEnding(".last"), 1);
    c.change();
    const State state = last.Compare();
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(last.has_image(state), c.image_kept);
    EXPECT_EQ(ReadFile(last.image_path()) == kMine, c.image_kept);
    if (state == State::kMissing || state == State::kReplaced) {
      const char* step = nullptr;
      ASSERT_TRUE(last.PutBack(&step)) << step;
      EXPECT_EQ(ReadFile(kDbPath), kMine);
      EXPECT_EQ(last.Compare(), State::kSame);
    }
    last.Forget();
    EXPECT_EQ(CountEnding(".last") + CountEnding(".lock"), 0);
  }
}

// A record whose write time lies before it by more than a later write
// could share is confirmed by the stamps alone: by a few milliseconds where
// the file system's times tell them (its step is known), by seconds where
// they may not (times of whole seconds); a later write is told either way.
TEST_F(LastFileTest, AWriteTimeClearlyBeforeTheRecordIsConfirmedWithoutARead) {
  using namespace std::chrono_literals;
  const bool times_tell = kport::FileTimeStep(kStatDir) < kport::kUnknownTimeStep;
  struct Case {
    const char* what;
    std::chrono::nanoseconds before;  // the write time, before the record
    bool whole_seconds;
    bool reads;
  };
  const Case kCases[] = {
      {"100 ms before, as written", 100ms, false, !times_tell},
      {"in this second, of whole seconds", 0ns, true, true},
      {"10 s before, of whole seconds", 10s, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EmptyStatDir();
    WriteFile(kDbPath, kMine);
    if (c.whole_seconds) {
      fs::last_write_time(kDbPath, std::chrono::floor<std::chrono::seconds>(
                                       fs::file_time_type::clock::now() - c.before));
    } else {
      // The time the write set, to the file system's precision (a time set
      // by hand may lose its fraction of a second on some platforms).
      std::this_thread::sleep_for(c.before);
    }
    KLastFile last(kDbPath);
    const std::int64_t clock = kport::FileClock();
    kport::FileStamp stamp;
    ASSERT_TRUE(kport::Stamp(kDbPath, &stamp));
    ASSERT_TRUE(last.Record(stamp, clock, std::strlen(kMine),
                            ImageHash::Of(kMine, std::strlen(kMine))));
    kfault::ClearCalls();
    EXPECT_EQ(last.Compare(), State::kSame);
    EXPECT_EQ(kfault::Count(kfault::Call::kRead) > 0, c.reads);
    std::string other = kMine;
    other[0] = 'Z';
    WriteFile(kDbPath, other);
    EXPECT_EQ(last.Compare(), State::kWrittenInPlace);
    last.Forget();
  }
}

TEST_F(LastFileTest, EachRecordHasANewSecondNameAndThePreviousOneGoes) {
  KLastFile last(kDbPath);
  ASSERT_TRUE(WriteAndRecord(last, "first"));
  const std::string first = last.image_path();
  fs::rename(kDbPath, "gorlix/stat/older");  // a save puts a new file in its place
  ASSERT_TRUE(WriteAndRecord(last, "second"));
  EXPECT_NE(last.image_path(), first);
  EXPECT_FALSE(Exists(first));
  EXPECT_EQ(CountEnding(".last"), 1);
  EXPECT_EQ(CountEnding(".lock"), 1);
  EXPECT_EQ(ReadFile(last.image_path()), "second");
}

TEST_F(LastFileTest, WhereLinksAreRefusedACopyKeepsTheBytesThroughAWriteInPlace) {
  KLastFile last(kDbPath);
  kfault::FailAt(kfault::Call::kLink, 1, kfault::How::kNoLinks);
  ASSERT_TRUE(WriteAndRecord(last, kMine));
  WriteFile(kDbPath, "copied over by hand");
  const State state = last.Compare();
  EXPECT_EQ(state, State::kWrittenInPlace);
  ASSERT_TRUE(last.has_image(state));
  std::string kept;
  ASSERT_TRUE(last.KeepAside("other", &kept));
  const char* step = nullptr;
  ASSERT_TRUE(last.PutBack(&step)) << step;
  EXPECT_EQ(ReadFile(kDbPath), kMine);
  EXPECT_EQ(ReadFile(kept), "copied over by hand");
  EXPECT_EQ(NamesEnding(kStatDir, ".other"),
            std::vector<std::string>{fs::path(kept).filename().string()});
  EXPECT_EQ(CountEnding(".last"), 0);
}

TEST_F(LastFileTest, ALinkToAnotherFileThanTheRecordedOneIsNoSecondName) {
  // The path names another file by the time the link is made: no K, and
  // the record still tells that file from the recorded one.
  WriteFile(kDbPath, "recorded");
  kport::FileStamp stamp;
  ASSERT_TRUE(kport::Stamp(kDbPath, &stamp));
  fs::rename(kDbPath, "gorlix/stat/moved");  // (kept, so its number is not reused)
  WriteFile(kDbPath, "recorded");
  KLastFile last(kDbPath);
  EXPECT_FALSE(last.Record(stamp, kport::FileClock(), 8, ImageHash::Of("recorded", 8)));
  EXPECT_EQ(last.image_path(), nullptr);
  EXPECT_EQ(last.Compare(), State::kReplaced);
  EXPECT_EQ(CountEnding(".last") + CountEnding(".lock"), 0);
}

}  // namespace
