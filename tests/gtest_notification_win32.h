// GoogleTest's Notification for the Windows build, whose thread model (the
// runtime's own Windows threads, not a POSIX layer) has no std::mutex or
// std::condition_variable for GoogleTest's default one: the build includes
// this before every file that uses GoogleTest. Only GoogleTest's helpers
// for tests that start threads of its own wait on it, which no test here
// does, so a spin on one flag is enough.
#ifndef NICKSYS_TESTS_GTEST_NOTIFICATION_WIN32_H_
#define NICKSYS_TESTS_GTEST_NOTIFICATION_WIN32_H_

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  // (The compiler's atomics: <atomic> would bring in the runtime's
  // Windows macros before a test's own choice of them.)
  void Notify() { __atomic_store_n(&notified_, true, __ATOMIC_RELEASE); }
  void WaitForNotification() {
    while (!__atomic_load_n(&notified_, __ATOMIC_ACQUIRE)) {
    }
  }

 private:
  bool notified_ = false;
};

}  // namespace internal
}  // namespace testing

#endif  // NICKSYS_TESTS_GTEST_NOTIFICATION_WIN32_H_
