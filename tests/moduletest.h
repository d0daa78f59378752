// The command layer's test fixture: the loaded module in a scratch
// directory, commands run through the runner as the exports run them.
#ifndef NICKSYS_TESTS_MODULETEST_H_
#define NICKSYS_TESTS_MODULETEST_H_

#include <cstddef>
#include <string>

#include "tests/testutil.h"

class ModuleTest : public ScratchTest {
 protected:
  static constexpr std::size_t kBufSize = 1000;  // the data buffer and a margin

  void SetUp() override;
  void TearDown() override;

  // Runs the command `name` on `data` and answers its result code; the
  // buffer is then in buf_ (Text()), and as it was handed over in before_.
  int Run(const char* name, const std::string& data);
  std::string Text() const { return buf_; }

  char buf_[kBufSize];
  char before_[kBufSize];
};

#endif  // NICKSYS_TESTS_MODULETEST_H_
