#include "nicksys/textcolumn.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nicksys/nameindex.h"

namespace {

std::string Packed(const TextColumn& column) {
  std::string out;
  column.WritePacked([&](const char* p, std::size_t n) { out.append(p, n); });
  return out;
}

// The column against a plain vector of strings through random edits, long
// enough to pass several compactions; from a fresh column and from one of
// empty entries only (as a load leaves a section of NULs, holding no
// offsets until an entry is stored), with edits that keep it so for a while.
TEST(TextColumn, MatchesAPlainVectorThroughRandomEdits) {
  for (const std::size_t empties : {std::size_t{0}, std::size_t{300}}) {
    SCOPED_TRACE(empties);
    std::mt19937 gen(7);
    TextColumn column;
    std::vector<std::string> model;
    column.AppendEmpty(empties);
    model.resize(empties);
    for (int step = 0; step < 20000; ++step) {
      const int op = static_cast<int>(gen() % 6);
      // Mostly empty texts early on, so that the column of empty entries
      // meets every edit before its first stored text.
      const bool empty = step < 2000 ? gen() % 50 != 0 : gen() % 3 == 0;
      std::string text(empty ? 0 : 1 + gen() % 12, static_cast<char>('a' + gen() % 26));
      if (op == 0 || model.empty()) {
        column.PushText(text.c_str());
        model.push_back(text);
      } else if (op == 1 || op == 2) {
        const std::size_t i = gen() % model.size();
        column.SetText(i, text.c_str());
        model[i] = text;
      } else if (op == 3) {
        const std::size_t i = gen() % model.size();
        column.Erase(i);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (op == 4) {
        const std::size_t count = gen() % 4;
        column.AppendEmpty(count);
        model.resize(model.size() + count);
      } else {
        const std::size_t every = 2 + gen() % 40;  // drops one entry in `every`
        column.Retain([&](std::size_t i) { return i % every != 0; });
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < model.size(); ++i) {
          if (i % every != 0) kept.push_back(model[i]);
        }
        model.swap(kept);
      }
      if (step % 997 == 0 || step == 19999) {
        ASSERT_EQ(column.size(), model.size()) << step;
        std::string packed;
        for (const std::string& t : model) packed.append(t.c_str(), t.size() + 1);
        ASSERT_EQ(Packed(column), packed) << step;
        ASSERT_EQ(column.PackedSize(), packed.size()) << step;
      }
    }
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(column.Text(i), model[i]) << i;
  }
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
