// Fixtures of the tools' tests: a database that exercises every field and
// form of the exports, and a scratch directory to run the tools in.
#ifndef NICKSYS_TESTS_TOOLTEST_H_
#define NICKSYS_TESTS_TOOLTEST_H_

#include <sstream>
#include <string>

#include "tests/dbimage.h"
#include "tests/testutil.h"

// Three records (one named in Cyrillic, texts in Cyrillic, extreme values,
// every kind of eaddress entry, a text entry of digits and dots), two
// groups, and a ranking whose values include -0.0, a NaN and a denormal.
TestDatabase RichToolDatabase();

class ToolTest : public ScratchTest {
 protected:
  // The file at `path` holding `db`.
  void WriteDb(const std::string& path, const TestDatabase& db) {
    WriteFile(path, EncodeDatabase(db));
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

#endif  // NICKSYS_TESTS_TOOLTEST_H_
