// The operator's log where POSIX has more than one writer or a log that is
// not a file: processes logging at once, a FIFO in the log's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "nicksys/klog.h"
#include "tests/testutil.h"

namespace {

constexpr const char* kDb = "gorlix/stat/nicksys.dat";
constexpr const char* kLog = "gorlix/stat/nicksys.log";

using LogPosixTest = ScratchTest;

// Every line of `text` after its time stamp and writer (the first two
// words).
std::multiset<std::string> Messages(const std::string& text, std::size_t* torn) {
  std::multiset<std::string> messages;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    const std::size_t writer_end = line.find("] ");
    if (space != 19 || line.compare(20, 1, "[") != 0 || writer_end == std::string::npos) {
      ++*torn;
      continue;
    }
    messages.insert(line.substr(writer_end + 2));
  }
  return messages;
}

// Two processes log kLines lines each at the same time; every line is there
// once and whole, also when the log reaches its limit and is moved aside
// while both write.
TEST_F(LogPosixTest, TwoProcessesLoggingAtOnceKeepEveryLineWhole) {
  constexpr int kLines = 4000;
  for (const std::size_t prefill : {std::size_t{0}, std::size_t{kLogLimitBytes - 100000}}) {
    WriteFile(kLog, std::string(prefill, '\n'));
    std::remove((std::string(kLog) + ".1").c_str());
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        const std::string tail(40, c == 0 ? 'a' : 'b');
        for (int i = 0; i < kLines; ++i) {
          KLogEvent(kDb, ("writer " + std::to_string(c) + " line " + std::to_string(i) + " " +
                          tail).c_str());
        }
        ::_exit(0);
      }
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::size_t torn = 0;
    std::string all = ReadFile(std::string(kLog) + ".1") + ReadFile(kLog);
    all.erase(0, all.find_first_not_of('\n'));  // the filling
    const std::multiset<std::string> messages = Messages(all, &torn);
    EXPECT_EQ(torn, 0u) << "prefill " << prefill;
    EXPECT_EQ(messages.size(), 2u * kLines) << "prefill " << prefill;
    for (int c = 0; c < 2; ++c) {
      const std::string tail(40, c == 0 ? 'a' : 'b');
      for (int i = 0; i < kLines; ++i) {
        const std::string m =
            "writer " + std::to_string(c) + " line " + std::to_string(i) + " " + tail;
        ASSERT_EQ(messages.count(m), 1u) << m << " (prefill " << prefill << ")";
      }
    }
    EXPECT_LE(ReadFile(kLog).size(), kLogLimitBytes) << "prefill " << prefill;
  }
}

// A FIFO in the log's place, with or without a reader, is refused at once:
// nothing is written into it and nothing waits for it.
TEST_F(LogPosixTest, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(kLog, 0600), 0);
  char why[256];
  for (const bool reader : {false, true}) {
    const int fd = reader ? ::open(kLog, O_RDONLY | O_NONBLOCK) : -1;
    KLogEvent(kDb, "into the pipe");
    EXPECT_FALSE(KLogUsable(kDb, why, sizeof why)) << reader;
    EXPECT_STREQ(why, "gorlix/stat/nicksys.log: not a regular file, so nothing is logged");
    if (reader) {
      char byte;
      EXPECT_LT(::read(fd, &byte, 1), 1);  // empty: no writer ever wrote
      ::close(fd);
    }
  }
}

}  // namespace
