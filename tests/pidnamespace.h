// For POSIX tests of programs in containers: a forked child that goes on as
// the first process (pid 1) of a pid namespace of its own.
#ifndef NICKSYS_TESTS_PIDNAMESPACE_H_
#define NICKSYS_TESTS_PIDNAMESPACE_H_

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Called in a child just forked: the rest of it runs as pid 1 of a new pid
// namespace, while the child itself waits for that and exits with its
// status (77 where no namespace can be made here). The namespace's pid 1
// is killed along with the child.
inline void ContinueAsPidOneOfANewNamespace() {
  if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
    ::_exit(77);
  }
  const pid_t inner = ::fork();
  if (inner < 0) ::_exit(2);
  if (inner > 0) {
    int status = 0;
    ::waitpid(inner, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

#endif  // NICKSYS_TESTS_PIDNAMESPACE_H_
