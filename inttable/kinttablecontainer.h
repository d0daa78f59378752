// KIntTableContainer: every integer table of the scripts, each under a
// unique, case-sensitive name. Tables live in memory only.
#ifndef NICKSYS_INTTABLE_KINTTABLECONTAINER_H_
#define NICKSYS_INTTABLE_KINTTABLECONTAINER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inttable/kinttable.h"
#include "util/keyedhash.h"

constexpr int kNoTable = -1;   // FindTable's and RowCount's answer for none

// Invariants: table names are unique (CreateTable removes a table of the
// same name first) and compare byte for byte; tables_ keeps the order of
// creation; index_ maps exactly the tables' names to their places in it.
// Every operation that names a missing table does nothing, or answers the
// empty text, kNoRow or kNoTable. Rows are 0-based. An allocation failure
// throws std::bad_alloc and leaves every table as it was.
class KIntTableContainer {
 public:
  KIntTableContainer() = default;              // no tables
  KIntTableContainer(const KIntTableContainer&) = delete;
  KIntTableContainer& operator=(const KIntTableContainer&) = delete;

  int TableCount() const { return static_cast<int>(tables_.size()); }

  // Index of the table named exactly `name`, or kNoTable. O(1): the index
  // of names, so that every table command costs the same however many
  // tables there are.
  int FindTable(std::string_view name) const;

  // Removes any table named `name`, then appends a new empty table (no rows,
  // no columns) under a copy of the name. O(1) for a new name; a name in
  // use costs a removal.
  void CreateTable(std::string_view name);

  // Destroys the table named `name`, if any; the others keep their order.
  // O(T): the later tables move down one place.
  void RemoveTable(std::string_view name);

  // The operations of KIntTable on the table named `table`.
  void AddColumn(std::string_view table, std::string_view column);
  void AddRow(std::string_view table);
  void DeleteRow(std::string_view table, int row);
  void SetCell(std::string_view table, std::string_view column, int row,
               std::string_view text);
  // The view stays valid until the container changes.
  std::string_view GetCell(std::string_view table, std::string_view column,
                           int row) const;
  int FindRow(std::string_view table, std::string_view column,
              std::string_view text) const;

  // Rows in use in the table named `table`, or kNoTable when there is none.
  int RowCount(std::string_view table) const;

  // The name and the table at `index` in creation order, for tests that
  // compare whole containers. REQUIRES: 0 <= index < TableCount().
  std::string_view TableName(int index) const { return tables_[index].name; }
  const KIntTable& TableAt(int index) const { return tables_[index].table; }

 private:
  struct NamedTable {
    std::string name;    // unique, byte-exact
    KIntTable table;
  };

  KIntTable* Find(std::string_view name);
  const KIntTable* Find(std::string_view name) const;
  // Erases tables_[index] and moves the later tables' places in index_ down
  // by one; the name's own entry in index_ is the caller's to drop or reuse.
  void EraseAt(std::size_t index);

  std::vector<NamedTable> tables_;   // in the order of creation
  KeyedTextMap<std::size_t, TextKeys::kExact> index_;  // name -> place in tables_
};

#endif  // NICKSYS_INTTABLE_KINTTABLECONTAINER_H_
