// Paths in either slash form, inputs that are no file, and outputs that
// appear whole or not at all, never over their input.
#include "tools/toolio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "nicksys/kfile.h"
#include "nicksys/kport.h"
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
  EXPECT_EQ(ScratchFiles(), "f f.bak gorlix");  // no temporary left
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
  EXPECT_EQ(ScratchFiles(), "f f.bak gorlix");  // the temporary went with it
  EXPECT_FALSE(Output().Open("gorlix", true, &error));  // a directory
  EXPECT_EQ(error, "gorlix: exists and is not a regular file");
}

// Each failed step keeps the target as it was and is reported under the
// name the user gave, with the system's reason.
TEST_F(OutputTest, AFailedWriteOrReplaceKeepsTheTargetAndSaysWhy) {
  std::string error;
  WriteFile("f", "old");
  using kfault::Call;
  using kfault::How;
  // (The first rename is the backup's, which does not stop the replace; a
  // busy file is tried again ten times.)
  const struct {
    Call step;
    int nth;
    How how;
    int times;
    const char* error;
    const char* files;  // what is left; a failed rename comes after the backup's
  } kCases[] = {
      {Call::kCreate, 1, How::kError, 1, "f: cannot be written: injected I/O error", "f gorlix"},
      {Call::kLock, 1, How::kError, 1, "f: cannot be written: injected I/O error", "f gorlix"},
      {Call::kWrite, 1, How::kError, 1, "f: cannot be written: injected I/O error", "f gorlix"},
      {Call::kFlush, 1, How::kError, 1, "f: cannot be written: injected I/O error", "f gorlix"},
      {Call::kCopyOwnership, 1, How::kError, 1, "f: cannot be written: injected I/O error",
       "f gorlix"},
      {Call::kRename, 2, How::kError, 1, "f: cannot be replaced: injected I/O error",
       "f f.bak gorlix"},
      {Call::kRename, 2, How::kBusy, 11, "f: is held by another program", "f f.bak gorlix"},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove("f.bak");
    kfault::FailAt(c.step, c.nth, c.how, c.times);
    {
      Output out;
      ASSERT_TRUE(out.Open("f", true, &error));
      out.Write("new");
      EXPECT_FALSE(out.Commit(&error)) << kfault::CallName(c.step);
      EXPECT_EQ(error, c.error) << kfault::CallName(c.step);
    }
    kfault::FailAt(c.step, 0);
    EXPECT_EQ(ReadFile("f"), "old") << kfault::CallName(c.step);
    EXPECT_EQ(ScratchFiles(), c.files) << kfault::CallName(c.step);
  }
  Output missing_dir;  // refused before any work is done
  EXPECT_FALSE(missing_dir.Open("no/such/dir/f", false, &error));
  EXPECT_EQ(error, "no/such/dir/f: no such directory");
}

// A file exported over its own database, or imported over its own input,
// would be read while it is replaced: refused by any name of the file, even
// with --force; another file, or a copy, is written.
TEST_F(OutputTest, AnOutputOverTheInputIsRefused) {
  WriteFile("gorlix/stat/db.dat", "the database");
  WriteFile("copy.dat", "the database");
  ASSERT_TRUE(kport::Link("gorlix/stat/db.dat", "second-name.dat"));
  const struct {
    const char* input;
    const char* output;
    bool refused;
  } kCases[] = {
      {"gorlix/stat/db.dat", "gorlix/stat/db.dat", true},
      {"gorlix/stat/db.dat", "gorlix\\stat\\db.dat", true},
      {"gorlix/stat/db.dat", "./gorlix/../gorlix/stat/db.dat", true},
      {"gorlix/stat/db.dat", "second-name.dat", true},
      {"gorlix/stat/db.dat", "copy.dat", false},
      {"gorlix/stat/db.dat", "new.dat", false},
      {"-", "copy.dat", false},
  };
  for (const auto& c : kCases) {
    std::string error;
    Output out;
    EXPECT_EQ(!out.Open(c.output, true, &error, c.input), c.refused) << c.output;
    if (c.refused) {
      EXPECT_EQ(error, std::string(c.output) +
                           ": is the file being read; the output must go to another file");
    }
  }
  EXPECT_EQ(ReadFile("gorlix/stat/db.dat"), "the database");
  EXPECT_TRUE(SameFile("second-name.dat", "gorlix/stat/db.dat"));
  EXPECT_FALSE(SameFile("copy.dat", "gorlix/stat/db.dat"));
  EXPECT_FALSE(SameFile("missing.dat", "missing.dat"));
}

// An input that is not a file says so, whatever it is instead.
TEST_F(OutputTest, AnInputThatIsNoFileIsNamedAsSuch) {
  const struct {
    const char* path;
    const char* error;
  } kCases[] = {
      {"gorlix", "gorlix: is not a regular file"},
      {"gorlix\\stat", "gorlix\\stat: is not a regular file"},
      {"missing.dat", "missing.dat: no such file"},
      {"gorlix/missing/x.dat", "gorlix/missing/x.dat: no such file"},
  };
  for (const auto& c : kCases) {
    std::string bytes, error;
    EXPECT_FALSE(ReadWholeFile(c.path, &bytes, &error)) << c.path;
    EXPECT_EQ(error, c.error);
    kport::OwnedHandle in;
    std::uint64_t size = 0;
    EXPECT_FALSE(OpenInput(c.path, &in, &size, &error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

// An input larger than its limit is refused by its size, a file before
// any of it is read, whatever reads it: the limit is the same for a file
// and for standard input, and sizes are 64-bit.
TEST_F(OutputTest, AnInputPastItsLimitIsRefused) {
  WriteFile("eleven.dat", "0123456789A");
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile("eleven.dat", &bytes, &error, 10));
  EXPECT_EQ(error, "eleven.dat: too large (11 bytes)");
  ASSERT_TRUE(ReadWholeFile("eleven.dat", &bytes, &error, 11)) << error;
  EXPECT_EQ(bytes, "0123456789A");

  // The port's whole read, as standard input is read: it stops past the
  // limit, whatever size the handle would tell.
  kport::OwnedHandle in;
  ASSERT_TRUE(kport::OpenShared("eleven.dat", true, in.put()));
  std::string got;
  bool too_large = false;
  EXPECT_FALSE(kport::ReadAll(in.get(), 10, &got, &too_large));
  EXPECT_TRUE(too_large);
  ASSERT_TRUE(kport::Seek(in.get(), 0));
  got.clear();
  EXPECT_TRUE(kport::ReadAll(in.get(), 11, &got, &too_large));
  EXPECT_FALSE(too_large);
  EXPECT_EQ(got, "0123456789A");
}

// A symbolic link as the output is refused, with --force too: replacing
// it would turn the link into a file and keep no backup of the file it
// names.
TEST_F(OutputTest, ASymbolicLinkIsNotReplaced) {
  WriteFile("target.json", "old");
  std::error_code ec;
  std::filesystem::create_symlink("target.json", "link.json", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  std::string error;
  Output out;
  EXPECT_FALSE(out.Open("link.json", true, &error));
  EXPECT_EQ(error, "link.json: is a symbolic link, which is not replaced (write to the file it "
                   "names, or remove the link)");
  EXPECT_TRUE(std::filesystem::is_symlink("link.json"));
  EXPECT_EQ(ReadFile("target.json"), "old");
  EXPECT_EQ(ScratchFiles(), "gorlix link.json target.json");
}

}  // namespace
