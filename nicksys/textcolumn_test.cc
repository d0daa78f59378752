#include "nicksys/textcolumn.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nicksys/nameindex.h"

namespace {

// The column against a plain vector of strings through random edits, long
// enough to pass several compactions.
TEST(TextColumn, MatchesAPlainVectorThroughRandomEdits) {
  std::mt19937 gen(7);
  TextColumn column;
  std::vector<std::string> model;
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(gen() % 4);
    std::string text(gen() % 12, static_cast<char>('a' + gen() % 26));
    if (op == 0 || model.empty()) {
      column.PushText(text.c_str());
      model.push_back(text);
    } else if (op == 1 || op == 2) {
      const std::size_t i = gen() % model.size();
      column.SetText(i, text.c_str());
      model[i] = text;
    } else {
      const std::size_t i = gen() % model.size();
      column.Erase(i);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  ASSERT_EQ(column.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(column.Text(i), model[i]) << i;
}

TEST(TextColumn, SettingAnEntryFromItsOwnColumnIsSafe) {
  TextColumn column;
  column.PushText("first");
  for (int i = 0; i < 100; ++i) column.PushText("x");
  column.SetText(3, column.Get(0));  // may reallocate the arena it reads
  EXPECT_EQ(column.Text(3), "first");
}

TEST(NameIndex, FindsByFoldedNameThroughErasesWithShift) {
  TextColumn names;
  NameIndex index;
  for (int i = 0; i < 1000; ++i) {
    names.PushText(("Name" + std::to_string(i)).c_str());
    index.Insert(static_cast<std::uint32_t>(i), names.Text(i));
  }
  for (int i = 999; i >= 0; i -= 2) {
    index.Erase(static_cast<std::uint32_t>(i), names.Text(i), true);
    names.Erase(static_cast<std::size_t>(i));
  }
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t want = (i % 2 == 1) ? -1 : i / 2;
    ASSERT_EQ(index.Find("NAME" + std::to_string(i), names), want) << i;
  }
  EXPECT_FALSE([&] {
    names.PushText("name0");
    return index.Rebuild(names);
  }());
}

}  // namespace
