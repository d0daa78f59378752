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

// The arena's limit, at its boundary: 4 GiB in all, so that every offset
// fits in 32 bits. (Checked arithmetic: no test allocates 4 GiB.)
TEST(TextColumn, AnArenaHoldsAtMostFourGiB) {
  using Column = ArenaColumn<TextEntrySize>;
  constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
  EXPECT_EQ(kMaxArenaBytes, k4GiB);
  EXPECT_TRUE(Column::Fits(0, 0));
  EXPECT_TRUE(Column::Fits(0xFFFFFFFFu, 1));    // up to 4 GiB exactly
  EXPECT_FALSE(Column::Fits(0xFFFFFFFFu, 2));   // one byte past it
  EXPECT_TRUE(Column::Fits(1, 0xFFFFFFFFu));
  EXPECT_FALSE(Column::Fits(2, 0xFFFFFFFFu));
  if constexpr (sizeof(std::size_t) > 4) {
    const auto big = static_cast<std::size_t>(k4GiB);
    EXPECT_TRUE(Column::Fits(big - 10, 10));
    EXPECT_FALSE(Column::Fits(big - 10, 11));
    EXPECT_FALSE(Column::Fits(big, 1));
    EXPECT_FALSE(Column::Fits(big + 1, 0));
    EXPECT_FALSE(Column::Fits(0, big + 1));
    // Sums that would wrap a 64-bit size are refused, not wrapped.
    EXPECT_FALSE(Column::Fits(static_cast<std::size_t>(-1), 2));
    EXPECT_FALSE(Column::Fits(2, static_cast<std::size_t>(-1)));
  }
}

// The same limit through the seam of a small column: every way to grow the
// arena past it throws std::bad_alloc and leaves the column as it was.
TEST(TextColumn, AColumnThatWouldPassItsLimitFailsAsOutOfMemory) {
  using Small = ArenaColumn<TextEntrySize, 32>;   // the pad and 31 bytes
  Small column;
  column.PushBack(std::string_view("0123456789\0", 11));
  column.PushBack(std::string_view("abcdefghij\0", 11));
  column.PushBack(std::string_view("", 1));        // the empty entry takes no room
  const auto same = [&] {
    return column.size() == 3 && column.View(0) == std::string_view("0123456789\0", 11) &&
           column.View(1) == std::string_view("abcdefghij\0", 11) && column.View(2).size() == 1;
  };
  ASSERT_TRUE(same());
  EXPECT_THROW(column.PushBack(std::string_view("klmnopqrst\0", 11)), std::bad_alloc);
  EXPECT_TRUE(same());
  EXPECT_THROW(column.Set(2, std::string_view("klmnopqrst\0", 11)), std::bad_alloc);
  EXPECT_TRUE(same());
  EXPECT_THROW(column.AppendPacked(std::string_view("x\0y\0z\0kl\0mn\0", 13), 5), std::bad_alloc);
  EXPECT_TRUE(same());
  column.PushBack(std::string_view("klmnopqr\0", 9));  // 32 bytes in all: fits exactly
  EXPECT_EQ(column.size(), 4u);
  EXPECT_EQ(column.View(3), std::string_view("klmnopqr\0", 9));
  Small other;
  EXPECT_THROW(other.Adopt(std::vector<char>(33, '\0'), {}), std::bad_alloc);
  EXPECT_EQ(other.size(), 0u);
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
