// Commands of the integer tables: tcreat, taddcol, tadd, tdel, tmod, tget,
// tfind, tgetnumrecs. The rows give the call-local widths: 52 bytes for a
// table, column or search word, 12 for a row, 500 for the text of tmod.
#include <cstdint>

#include "host/command.h"
#include "host/handlers.h"
#include "host/lifecycle.h"
#include "host/numconv.h"
#include "inttable/kinttablecontainer.h"

namespace {

// A row as the scripts count it (from 1) turned into the tables' 0-based
// row. Every number below 1 is out of range anyway, so it maps to -1 rather
// than subtracting, which would overflow for -2^31.
int TableRow(const char* word) {
  const std::int32_t row = ReadInt(word);
  return row > 0 ? row - 1 : -1;
}

}  // namespace

// tcreat table
int RunTCreat(CommandCall& call) {
  IntTables().CreateTable(call.word[0]);
  return RC_CONTINUE;
}

// taddcol table column
int RunTAddCol(CommandCall& call) {
  IntTables().AddColumn(call.word[0], call.word[1]);
  return RC_CONTINUE;
}

// tadd table
int RunTAdd(CommandCall& call) {
  IntTables().AddRow(call.word[0]);
  return RC_CONTINUE;
}

// tdel table row
int RunTDel(CommandCall& call) {
  IntTables().DeleteRow(call.word[0], TableRow(call.word[1]));
  return RC_CONTINUE;
}

// tmod table column row [text to the end of the line]
int RunTMod(CommandCall& call) {
  IntTables().SetCell(call.word[0], call.word[1], TableRow(call.word[2]),
                      call.word[3]);
  return RC_CONTINUE;
}

// tget table column row: the cell text, or the empty text.
int RunTGet(CommandCall& call) {
  return call.Text(
      IntTables().GetCell(call.word[0], call.word[1], TableRow(call.word[2])));
}

// tfind table column [word]: the 1-based row of the first match, or 0.
int RunTFind(CommandCall& call) {
  return call.Int(
      std::int64_t{IntTables().FindRow(call.word[0], call.word[1],
                                       call.word[2])} + 1);
}

// tgetnumrecs table: the row count, or -1 when there is no such table.
int RunTGetNumRecs(CommandCall& call) {
  return call.Int(IntTables().RowCount(call.word[0]));
}
