// KIntTable: one named integer table of the scripts, a list of named columns
// that all share one row count of at most kMaxRows rows. Cells hold texts.
#ifndef NICKSYS_INTTABLE_KINTTABLE_H_
#define NICKSYS_INTTABLE_KINTTABLE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxRows = 100;       // rows a table can hold
constexpr int kNoRow = -1;          // FindRow's answer for no match
constexpr char kNewCell[] = "0";    // text of a cell that was never written

// Invariants:
// - 0 <= row_count_ <= kMaxRows;
// - every column owns exactly kMaxRows cells, and every cell at or beyond
//   row_count_ holds kNewCell, so a row that AddRow brings into use reads
//   kNewCell in every column;
// - columns_ keeps the order in which the columns were added; names need
//   not be unique, and they compare byte for byte.
// Rows are 0-based here; the commands number them from 1. An allocation
// failure throws std::bad_alloc and leaves the table as it was.
class KIntTable {
 public:
  KIntTable() = default;                       // no rows, no columns
  KIntTable(const KIntTable&) = delete;
  KIntTable& operator=(const KIntTable&) = delete;
  KIntTable(KIntTable&&) = default;
  KIntTable& operator=(KIntTable&&) = default;

  int RowCount() const { return row_count_; }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }

  // Appends a column named `name` (an existing column of that name stays)
  // whose kMaxRows cells all hold kNewCell, whatever the row count.
  void AddColumn(std::string_view name);

  // Brings one more row into use; does nothing at kMaxRows rows.
  void AddRow();

  // Removes row `row` of every column, moving the later rows up by one;
  // does nothing unless 0 <= row < RowCount().
  void DeleteRow(int row);

  // Stores a copy of `text` in row `row` of every column named `column`;
  // does nothing unless 0 <= row < RowCount().
  void SetCell(std::string_view column, int row, std::string_view text);

  // The text of row `row` of the first column named `column`, or the empty
  // text when there is no such column or row. The view stays valid until
  // the table changes.
  std::string_view GetCell(std::string_view column, int row) const;

  // The first row (0-based) whose cell equals `text` with the ASCII letters
  // folded, searching the columns named `column` in the order they were
  // added and each of them from row 0; kNoRow when none matches.
  int FindRow(std::string_view column, std::string_view text) const;

  // The name of column `c`, and the text of its row `row` whether in use or
  // not, for tests that compare whole tables. Views valid until the table
  // changes. REQUIRES: 0 <= c < ColumnCount(), 0 <= row < kMaxRows.
  std::string_view ColumnName(int c) const { return columns_[c].name; }
  std::string_view CellAt(int c, int row) const { return columns_[c].cells[row]; }

 private:
  struct Column {
    std::string name;                                  // byte-exact key
    std::array<std::string, kMaxRows> cells;           // row r is cells[r]
  };

  int row_count_ = 0;               // rows in use, 0..kMaxRows
  std::vector<Column> columns_;     // in the order they were added
};

#endif  // NICKSYS_INTTABLE_KINTTABLE_H_
