// Words for what the tools find in a database file: labels of records and
// groups, the names of slots, and one line for each problem of the image.
#ifndef NICKSYS_TOOLS_REPORT_H_
#define NICKSYS_TOOLS_REPORT_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/dbfile.h"
#include "tools/exchange.h"

// `record 5 "Bob"`: the 0-based index (as getuindex answers it) and the name
// in UTF-8, or just `record 5` when the names were not read.
std::string RecordLabel(const DbFile& db, std::uint32_t i);
std::string GroupLabel(const DbFile& db, std::uint32_t g);

// Slot names as the exports key them: the table's name, or the slot number
// where the table names none. Every statistic slot has its catalogue name.
std::string StatKey(std::size_t slot);
std::string SetKey(std::size_t slot);
std::string LocksetKey(std::size_t slot);
std::string PrivKey(std::size_t slot);
std::string GsetKey(std::size_t slot);
// The key of slot `slot` of the value section `s` by the rules above (the
// slot number for a section whose slots have no names).
std::string SectionSlotKey(ImageSection s, std::size_t slot);

// Why the text `bytes`, whose byte `at` does not convert in `encoding`, has
// no UTF-8 form: "byte 3 is 0x98, which Windows-1251 leaves unassigned: it
// has no Unicode character", or "byte 3 (0xD0) begins no well-formed UTF-8
// character".
std::string UnconvertibleByteProblem(TextEncoding encoding, std::string_view bytes,
                                     std::size_t at);

// What sort type `sort_type` ranks by: "none", "scores", "scores per game"
// (its "mod" ratio), "k (rating)", "k mod (rating)" (both the rating); a
// type no sort gives (-1, 241, 243, ...) is named as such.
std::string SortTypeLabel(std::int32_t sort_type);
// The sort type with its label: "3 (scores)".
std::string SortTypeText(std::int32_t sort_type);

// The encoding named `name` ("cp1251" or "utf-8") in `*encoding`; for any
// other name, writes "nicksys TOOL: unknown encoding ..." to `err` and
// answers false.
bool EncodingOrReport(const std::string& name, const char* tool, TextEncoding* encoding,
                      std::ostream& err);

// Opens `path` into `db`; when it cannot be read, writes
// "nicksys TOOL: why" to `err` and answers false.
bool OpenOrReport(const std::string& path, const char* tool, DbFile* db, std::ostream& err);

// "1 violation", "2 violations": `n` and the noun, plural but for 1.
std::string Counted(std::uint64_t n, const char* noun);

// One line on `p`, naming the section, the record or group, and the byte.
std::string DescribeProblem(const DbFile& db, const ImageProblem& p);

#endif  // NICKSYS_TOOLS_REPORT_H_
