// KIntTable: columns of kMaxRows text cells sharing one row count.
#include "inttable/kinttable.h"

#include <utility>

#include "util/asciifold.h"

void KIntTable::AddColumn(std::string_view name) {
  Column column;
  column.name = name;
  column.cells.fill(kNewCell);
  columns_.push_back(std::move(column));
}

void KIntTable::AddRow() {
  if (row_count_ < kMaxRows) ++row_count_;
}

void KIntTable::DeleteRow(int row) {
  if (row < 0 || row >= row_count_) return;
  for (Column& column : columns_) {
    for (int r = row; r + 1 < row_count_; ++r)
      column.cells[r] = std::move(column.cells[r + 1]);
    // The slot leaving use must read as new when AddRow brings it back.
    column.cells[row_count_ - 1] = kNewCell;
  }
  --row_count_;
}

void KIntTable::SetCell(std::string_view column, int row,
                        std::string_view text) {
  if (row < 0 || row >= row_count_) return;
  // Room for the text in every cell first: once all of it is had, the
  // copies allocate nothing, so a failure leaves every column as it was.
  for (Column& c : columns_) {
    if (c.name == column) c.cells[row].reserve(text.size());
  }
  for (Column& c : columns_) {
    if (c.name == column) c.cells[row] = text;
  }
}

std::string_view KIntTable::GetCell(std::string_view column, int row) const {
  if (row < 0 || row >= row_count_) return {};
  for (const Column& c : columns_) {
    if (c.name == column) return c.cells[row];
  }
  return {};
}

int KIntTable::FindRow(std::string_view column, std::string_view text) const {
  for (const Column& c : columns_) {
    if (c.name != column) continue;
    for (int r = 0; r < row_count_; ++r) {
      if (EqualsNoCase(c.cells[r], text)) return r;
    }
  }
  return kNoRow;
}
