// KIntTableContainer: tables in creation order, found by an index of their
// names.
#include "inttable/kinttablecontainer.h"

#include <utility>

int KIntTableContainer::FindTable(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? kNoTable : static_cast<int>(it->second);
}

void KIntTableContainer::CreateTable(std::string_view name) {
  // The new table, room for it and its entry in the index come first: once
  // they are had, removing the old table and appending allocate nothing, so
  // running out of memory leaves the old table in place. The room grows by
  // doubling: one more slot at a time would move every table on each
  // creation.
  NamedTable fresh{std::string(name), KIntTable()};
  if (tables_.size() == tables_.capacity()) {
    tables_.reserve(tables_.empty() ? 8 : 2 * tables_.size());
  }
  auto it = index_.find(name);
  if (it == index_.end()) {
    it = index_.emplace(std::string(name), tables_.size()).first;
  } else {
    // A table of the same name goes; its entry is kept for the new one.
    EraseAt(it->second);
    it->second = tables_.size();
  }
  tables_.push_back(std::move(fresh));
}

void KIntTableContainer::RemoveTable(std::string_view name) {
  const auto it = index_.find(name);
  if (it == index_.end()) return;
  EraseAt(it->second);
  index_.erase(it);
}

void KIntTableContainer::EraseAt(std::size_t index) {
  tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(index));
  for (auto& entry : index_) {
    if (entry.second > index) --entry.second;
  }
}

KIntTable* KIntTableContainer::Find(std::string_view name) {
  const int index = FindTable(name);
  return index == kNoTable ? nullptr : &tables_[index].table;
}

const KIntTable* KIntTableContainer::Find(std::string_view name) const {
  const int index = FindTable(name);
  return index == kNoTable ? nullptr : &tables_[index].table;
}

void KIntTableContainer::AddColumn(std::string_view table,
                                   std::string_view column) {
  if (KIntTable* t = Find(table)) t->AddColumn(column);
}

void KIntTableContainer::AddRow(std::string_view table) {
  if (KIntTable* t = Find(table)) t->AddRow();
}

void KIntTableContainer::DeleteRow(std::string_view table, int row) {
  if (KIntTable* t = Find(table)) t->DeleteRow(row);
}

void KIntTableContainer::SetCell(std::string_view table,
                                 std::string_view column, int row,
                                 std::string_view text) {
  if (KIntTable* t = Find(table)) t->SetCell(column, row, text);
}

std::string_view KIntTableContainer::GetCell(std::string_view table,
                                             std::string_view column,
                                             int row) const {
  const KIntTable* t = Find(table);
  return t ? t->GetCell(column, row) : std::string_view();
}

int KIntTableContainer::FindRow(std::string_view table,
                                std::string_view column,
                                std::string_view text) const {
  const KIntTable* t = Find(table);
  return t ? t->FindRow(column, text) : kNoRow;
}

int KIntTableContainer::RowCount(std::string_view table) const {
  const KIntTable* t = Find(table);
  return t ? t->RowCount() : kNoTable;
}
