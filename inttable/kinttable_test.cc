// KIntTable: rows, columns, duplicate column names and the case-folded search.
#include "inttable/kinttable.h"

#include <string>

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

TEST(KIntTableTest, DuplicateColumnsAllWrittenFirstRead) {
  KIntTable t = Build({"x", "other", "x"}, 1);
  t.SetCell("x", 0, "5");
  EXPECT_EQ(t.GetCell("x", 0), "5");
  EXPECT_EQ(t.GetCell("other", 0), "0");
  EXPECT_EQ(t.FindRow("x", "5"), 0);
}

TEST(KIntTableTest, SetCellReachesTheSecondColumnOfTheName) {
  KIntTable t = Build({"x"}, 1);
  t.AddColumn("x");                    // row 0 of the second "x" reads "0"
  t.SetCell("x", 0, "new");
  // Had only the first column been written, the second would still match.
  EXPECT_EQ(t.FindRow("x", "0"), kNoRow);
  EXPECT_EQ(t.FindRow("x", "new"), 0);
}

TEST(KIntTableTest, FindRowPassesToTheNextColumnOfTheName) {
  // Two columns named "x" can hold different texts only if rows are
  // written while one of them is still absent: write, then add the second.
  KIntTable t = Build({"x"}, 3);
  t.SetCell("x", 2, "late");
  t.AddColumn("x");                    // all "0"
  t.SetCell("x", 0, "both");           // both columns, row 0
  EXPECT_EQ(t.FindRow("x", "late"), 2);
  EXPECT_EQ(t.FindRow("x", "both"), 0);
  EXPECT_EQ(t.GetCell("x", 2), "late");  // the first column is read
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
