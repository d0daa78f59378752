// The tools' files where POSIX shows more: a file that is not a file,
// permission bits, a device that is full.
#include "tools/toolio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/testutil.h"

namespace {

using ToolInputPosixTest = ScratchTest;

// What `body`, run in a child process (whose standard streams it may
// change), answers; empty when the child did not exit by itself.
std::string InChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "";
  const pid_t child = ::fork();
  if (child < 0) return "";
  if (child == 0) {
    const std::string said = body();
    (void)!::write(pipe_fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, n);
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "";
  return said;
}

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

// A published page gets the access of any new file of the user (0644 with
// the usual umask), also over an older page; a private output stays
// readable by its owner alone, or keeps the bits of the file it replaces.
TEST_F(ToolInputPosixTest, PublishedPagesAreReadableAndPrivateOutputsAreNot) {
  const struct {
    Output::Access access;
    mode_t umask;
    int existing;  // the bits of the file replaced, or -1 for none
    mode_t want;
  } kCases[] = {
      {Output::Access::kPublished, 022, -1, 0644},
      {Output::Access::kPublished, 027, -1, 0640},
      {Output::Access::kPublished, 022, 0600, 0644},
      {Output::Access::kPrivate, 022, -1, 0600},
      {Output::Access::kPrivate, 022, 0640, 0640},
  };
  const mode_t old_mask = ::umask(022);
  for (const auto& c : kCases) {
    ::umask(c.umask);
    std::remove("out");
    if (c.existing >= 0) {
      WriteFile("out", "old");
      ASSERT_EQ(::chmod("out", static_cast<mode_t>(c.existing)), 0);
    }
    std::string error;
    Output out(c.access);
    ASSERT_TRUE(out.Open("out", true, &error)) << error;
    out.Write("page");
    ASSERT_TRUE(out.Commit(&error)) << error;
    struct stat st;
    ASSERT_EQ(::stat("out", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want)
        << "published " << (c.access == Output::Access::kPublished) << " umask " << std::oct
        << c.umask << " existing " << c.existing;
  }
  ::umask(old_mask);
}

// Standard output on a full device: the system's reason, not a bare
// "write error".
TEST_F(ToolInputPosixTest, AFullStandardOutputGivesTheSystemsReason) {
  const std::string said = InChild([] {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) return std::string("no /dev/full here");
    std::string error;
    Output out;
    out.Open("-", false, &error);
    out.Write("something");
    out.Commit(&error);
    return error;
  });
  EXPECT_EQ(said, "standard output: cannot be written: No space left on device");
}

// Standard input is held to the limit a file is held to, at its read:
// "-" for a database is read no further than a database can be.
TEST_F(ToolInputPosixTest, StandardInputPastTheLimitIsRefused) {
  WriteFile("input", std::string(100, 'x'));
  const std::string said = InChild([] {
    const int in = ::open("input", O_RDONLY);
    if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) return std::string("no input");
    std::string bytes, error;
    const bool read = ReadWholeFile("-", &bytes, &error, 99);
    return (read ? "read " : "refused ") + error;
  });
  EXPECT_EQ(said, "refused standard input: too large (more than 99 bytes)");
}

}  // namespace
