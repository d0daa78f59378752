// KIntTable: rows, columns, duplicate column names and the case-folded search.
#include "inttable/kinttable.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A table with the columns `names` and `rows` rows in use.
KIntTable Build(std::initializer_list<const char*> names, int rows) {
  KIntTable t;
  for (const char* name : names) t.AddColumn(name);
  for (int i = 0; i < rows; ++i) t.AddRow();
  return t;
}

TEST(KIntTableTest, NewTableIsEmpty) {
  KIntTable t;
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.ColumnCount(), 0);
  EXPECT_EQ(t.GetCell("a", 0), "");
  EXPECT_EQ(t.FindRow("a", ""), kNoRow);
}

TEST(KIntTableTest, RowCountStopsAtMaxRows) {
  KIntTable t = Build({"a"}, kMaxRows + 1);
  EXPECT_EQ(t.RowCount(), kMaxRows);
  EXPECT_EQ(t.GetCell("a", kMaxRows - 1), "0");
  EXPECT_EQ(t.GetCell("a", kMaxRows), "");
}

TEST(KIntTableTest, NewRowsAndLateColumnsReadZero) {
  KIntTable t = Build({"a"}, 0);
  EXPECT_EQ(t.GetCell("a", 0), "");   // no rows yet
  t.AddRow();
  EXPECT_EQ(t.GetCell("a", 0), "0");
  t.AddRow();
  t.SetCell("a", 1, "7");
  t.AddColumn("b");                    // added after rows exist
  EXPECT_EQ(t.GetCell("b", 0), "0");
  EXPECT_EQ(t.GetCell("b", 1), "0");
  EXPECT_EQ(t.GetCell("a", 1), "7");   // old columns keep their texts
}

TEST(KIntTableTest, RowsOutOfRangeChangeNothing) {
  KIntTable t = Build({"a"}, 2);
  for (int row : {-2147483647 - 1, -1, 2, 3, kMaxRows, 2147483647}) {
    SCOPED_TRACE(row);
    t.SetCell("a", row, "x");
    t.DeleteRow(row);
    EXPECT_EQ(t.GetCell("a", row), "");
    EXPECT_EQ(t.RowCount(), 2);
  }
  EXPECT_EQ(t.FindRow("a", "x"), kNoRow);
}

TEST(KIntTableTest, CellsKeepAnyText) {
  KIntTable t = Build({"a"}, 1);
  const std::string long_text(499, 'z');
  t.SetCell("a", 0, "two words ");
  EXPECT_EQ(t.GetCell("a", 0), "two words ");
  t.SetCell("a", 0, long_text);
  EXPECT_EQ(t.GetCell("a", 0), long_text);
  t.SetCell("a", 0, "");
  EXPECT_EQ(t.GetCell("a", 0), "");
}

// Columns of one name: a write reaches every one of them, a read takes the
// first, and a search passes on to the next when the first has no match.
// Two such columns differ only where rows were written before the second
// was added.
TEST(KIntTableTest, DuplicateColumnNames) {
  struct Step {
    enum { kColumn, kRow, kSet } what;
    const char* column = "";
    int row = 0;
    const char* text = "";
  };
  struct Row {
    const char* name;
    std::vector<Step> build;
    std::vector<std::tuple<const char*, int, std::string>> reads;  // column, row, text
    std::vector<std::pair<std::string, int>> finds;   // text in "x", its row
  };
  using S = Step;
  const Row rows[] = {
      {"all written, the first read",
       {{S::kColumn, "x"}, {S::kColumn, "other"}, {S::kColumn, "x"}, {S::kRow},
        {S::kSet, "x", 0, "5"}},
       {{"x", 0, "5"}, {"other", 0, "0"}},
       {{"5", 0}}},
      {"the second column of the name is written too",
       {{S::kColumn, "x"}, {S::kRow}, {S::kColumn, "x"}, {S::kSet, "x", 0, "new"}},
       {{"x", 0, "new"}},
       {{"0", kNoRow}, {"new", 0}}},  // "0" would match a second column left as it was
      {"a search passes to the next column of the name",
       {{S::kColumn, "x"}, {S::kRow}, {S::kRow}, {S::kRow}, {S::kSet, "x", 2, "late"},
        {S::kColumn, "x"}, {S::kSet, "x", 0, "both"}},
       {{"x", 2, "late"}, {"x", 0, "both"}},
       {{"late", 2}, {"both", 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KIntTable t;
    for (const Step& s : r.build) {
      if (s.what == S::kColumn) t.AddColumn(s.column);
      if (s.what == S::kRow) t.AddRow();
      if (s.what == S::kSet) t.SetCell(s.column, s.row, s.text);
    }
    for (const auto& [column, row, text] : r.reads) {
      EXPECT_EQ(t.GetCell(column, row), text) << column << " row " << row;
    }
    for (const auto& [text, row] : r.finds) EXPECT_EQ(t.FindRow("x", text), row) << text;
  }
}

TEST(KIntTableTest, FindRowFoldsAsciiOnly) {
  KIntTable t = Build({"c"}, 4);
  t.SetCell("c", 1, "mafia");
  t.SetCell("c", 2, "\xC0\xE1");       // Windows-1251 letters: exact
  t.SetCell("c", 3, "two words");
  struct Row { const char* text; int row; } rows[] = {
      {"MAFIA", 1}, {"mafia", 1}, {"MaFiA", 1}, {"maf", kNoRow},
      {"\xC0\xE1", 2}, {"\xE0\xE1", kNoRow}, {"two", kNoRow},
      {"0", 0}, {"", kNoRow},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(t.FindRow("c", r.text), r.row);
  }
  EXPECT_EQ(t.FindRow("C", "mafia"), kNoRow);  // column names are exact
}

TEST(KIntTableTest, FindRowOfEmptyTextFindsFirstEmptyCell) {
  KIntTable t = Build({"c"}, 3);
  t.SetCell("c", 2, "");
  EXPECT_EQ(t.FindRow("c", ""), 2);
}

TEST(KIntTableTest, DeleteRowMovesLaterRowsUp) {
  KIntTable t = Build({"a", "b"}, 3);
  for (int r = 0; r < 3; ++r) {
    t.SetCell("a", r, "a" + std::to_string(r));
    t.SetCell("b", r, "b" + std::to_string(r));
  }
  t.DeleteRow(0);
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.GetCell("a", 0), "a1");
  EXPECT_EQ(t.GetCell("b", 1), "b2");
  EXPECT_EQ(t.GetCell("a", 2), "");
  t.AddRow();                          // the freed slot comes back as new
  EXPECT_EQ(t.GetCell("a", 2), "0");
  EXPECT_EQ(t.GetCell("b", 2), "0");
}

TEST(KIntTableTest, DeleteLastRowOfFullTable) {
  KIntTable t = Build({"a"}, kMaxRows);
  t.SetCell("a", kMaxRows - 1, "last");
  t.DeleteRow(kMaxRows - 1);
  EXPECT_EQ(t.RowCount(), kMaxRows - 1);
  t.AddRow();
  EXPECT_EQ(t.GetCell("a", kMaxRows - 1), "0");
}

}  // namespace
