// Walks over every text of a database file read by DbFile, naming where
// each lies, for the tools that convert, show or check texts.
#ifndef NICKSYS_TOOLS_DBTEXTS_H_
#define NICKSYS_TOOLS_DBTEXTS_H_

#include <cstring>
#include <string>
#include <string_view>

#include "nicksys/eaddrlist.h"
#include "tools/dbfile.h"
#include "tools/report.h"

// Calls `entry(e, bytes)` for each entry of the file-form list `list`, in
// order, as many as its count byte says. A damaged file may go out with a
// count above kEaddrSlots, and then every entry goes out too, so the walk
// is not DecodeEaddrList's, which holds ten.
template <typename Entry>
void ForEachEntry(std::string_view list, Entry entry) {
  const unsigned count = static_cast<unsigned char>(list[0]);
  std::size_t at = 1;
  for (unsigned e = 0; e < count; ++e) {
    const std::size_t n = IsIpv4Entry(list.substr(at)) ? kIpv4EntrySize
                                                       : std::strlen(list.data() + at) + 1;
    entry(e, list.substr(at, n));
    at += n;
  }
}

// Calls `visit(where, text)` for every text of the file, and
// `ipv4(where, entry)` for every IPv4 entry.
template <typename Text, typename Ipv4>
void VisitTexts(const DbFile& db, Text visit, Ipv4 ipv4) {
  for (std::uint32_t i = 0; i < db.records(); ++i) {
    auto where = [&](const std::string& field) { return RecordLabel(db, i) + ": " + field; };
    visit(where, "name", db.Name(i));
    for (std::size_t k = 0; k < kRecordTextCount; ++k) {
      visit(where, kRecordTextNames[k], db.Text(k, i));
    }
    ForEachEntry(db.Eaddr(i), [&](unsigned e, std::string_view entry) {
      const std::string field = "eaddress[" + std::to_string(e) + "]";
      if (IsIpv4Entry(entry)) {
        ipv4(where, field, entry);
      } else {
        visit(where, field, EntryText(entry));
      }
    });
  }
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    auto where = [&](const std::string& field) { return GroupLabel(db, g) + ": " + field; };
    visit(where, "name", db.GroupName(g));
    for (std::size_t k = 0; k < kGroupTextCount; ++k) {
      visit(where, kGroupTextNames[k], db.GroupText(k, g));
    }
  }
  if (db.has_ranking()) {
    for (std::uint32_t p = 0; p < db.records(); ++p) {
      auto where = [&](const std::string& field) {
        return "ranking position " + std::to_string(p) + ": " + field;
      };
      visit(where, "name", db.RankName(p));
    }
  }
}

#endif  // NICKSYS_TOOLS_DBTEXTS_H_
