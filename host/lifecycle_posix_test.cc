// The module's lock between processes: a bot in another process, in
// another pid namespace, or killed with SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/lifecycle.h"
#include "nicksys/kbotlock.h"
#include "nicksys/knicksysfile.h"
#include "tests/pidnamespace.h"
#include "tests/testutil.h"

namespace {

using LifecyclePosixTest = ScratchTest;
constexpr const char* kFile = "gorlix/stat/nicksys.dat";
constexpr const char* kLog = "gorlix/stat/nicksys.log";

// A bot in a child process: loads the module, says so on a pipe and stays
// loaded until it is killed. With `own_pid_namespace` it runs as the first
// process (pid 1) of a pid namespace of its own, as a bot in a container
// does; then it may answer 77: no namespace can be made here.
class ChildBot {
 public:
  explicit ChildBot(bool own_pid_namespace) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (own_pid_namespace) ContinueAsPidOneOfANewNamespace();
      LoadModule();
      const char c = Db().failed() ? 'n' : 'y';
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    if (pid_ > 0 && ::read(ready[0], &c, 1) == 1) loaded_ = c == 'y';
    ::close(ready[0]);
  }
  ~ChildBot() { Kill(); }

  bool loaded() const { return loaded_; }
  // The child's exit status once it ended without loading (77: skipped).
  int Status() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    // With a namespace, its pid 1 is killed along.
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool loaded_ = false;
};

// A bot in another process keeps this one off the database, which is named
// by that process's id; killed with SIGKILL, it leaves nothing that stops
// the next bot.
TEST_F(LifecyclePosixTest, ABotInAnotherProcessKeepsTheDatabaseUntilItIsKilled) {
  LoadModule();
  Db().AddRecord("Saved");
  Db().SaveDatabase();
  UnloadModule(0);
  const std::string saved = ReadFile(kFile);
  ChildBot bot(/*own_pid_namespace=*/false);
  ASSERT_TRUE(bot.loaded());
  const KBotHolder holder = KBotLockHolder(kFile);
  EXPECT_TRUE(holder.held);
  EXPECT_FALSE(holder.IsThisProcess());
  EXPECT_EQ(holder.who.id, static_cast<std::uint64_t>(bot.pid()));

  LoadModule();
  EXPECT_TRUE(Db().failed());
  Db().AddRecord("Lost");
  Db().SaveDatabase();
  UnloadModule(0);
  EXPECT_EQ(ReadFile(kFile), saved);
  EXPECT_NE(ReadFile(kLog).find("not loaded: it is in use by another bot, process " +
                                std::to_string(bot.pid())),
            std::string::npos)
      << ReadFile(kLog);

  bot.Kill();
  LoadModule();
  EXPECT_FALSE(Db().failed());
  EXPECT_EQ(Db().FindRecord("Saved"), 0);
  UnloadModule(0);
}

// Two bots that both have pid 1, each in a pid namespace of its own (two
// containers sharing the folder): the second is kept off, and the holder
// it names is not taken for itself. Skipped where no namespace can be
// made.
TEST_F(LifecyclePosixTest, BotsOfTheSameProcessIdInTwoPidNamespacesAreToldApart) {
  ChildBot first(/*own_pid_namespace=*/true);
  if (!first.loaded() && first.Status() == 77) GTEST_SKIP() << "no pid namespace here";
  ASSERT_TRUE(first.loaded());
  ChildBot second(/*own_pid_namespace=*/true);
  EXPECT_FALSE(second.loaded());
  const KBotHolder holder = KBotLockHolder(kFile);
  EXPECT_TRUE(holder.held);
  EXPECT_EQ(holder.who.id, 1u);
  EXPECT_NE(ReadFile(kLog).find("not loaded: it is in use by another bot, process 1 "),
            std::string::npos)
      << ReadFile(kLog);
}

}  // namespace
