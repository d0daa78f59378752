/*
 * Keeps the module loaded for each test and finds commands by name, as their ids are positions.
 */
#include "tests/moduletest.h"

#include <algorithm>
#include <cstring>

#include "host/command.h"
#include "host/lifecycle.h"

void ModuleTest::SetUp() {
  ScratchTest::SetUp();
  LoadModule();
}

void ModuleTest::TearDown() {
  UnloadModule(0);
  ScratchTest::TearDown();
}

int ModuleTest::Run(const char* name, const std::string& data) {
  // Bytes past the text's NUL stay 0x5A, so comparing with before_ shows stray writes; data of
  // 1000 bytes is cut to 999.
  std::memset(buf_, 0x5A, sizeof buf_);
  std::memcpy(buf_, data.c_str(), std::min(data.size() + 1, sizeof buf_));
  buf_[sizeof buf_ - 1] = '\0';
  std::memcpy(before_, buf_, sizeof buf_);
  for (int id = 0; id < CommandCount(); ++id) {
    if (std::strcmp(CommandName(id), name) == 0) {
      return RunCommand(static_cast<CommandId>(id), buf_);
    }
  }
  ADD_FAILURE() << "no command " << name;
  return -1;
}
