// export: every record, group and ranking position of a database file as
// JSON (the form import reads back) or as CSV tables for a spreadsheet.
#include <cstring>
#include <iostream>
#include <string>

#include "nicksys/eaddrlist.h"
#include "tools/cp1251.h"
#include "tools/dbfile.h"
#include "tools/exchange.h"
#include "tools/report.h"
#include "tools/toolio.h"
#include "tools/tools.h"

namespace {

// ------------------------------------------------------ what cannot go out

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

// The first text with a byte that Unicode lacks, or IPv4 entry with a
// sixth byte that the dotted form cannot carry, as a message; "" if none.
std::string FindUnexportable(const DbFile& db) {
  std::string found;
  VisitTexts(
      db,
      [&](auto& where, const std::string& field, std::string_view text) {
        if (!found.empty()) return;
        const std::size_t at = text.find(static_cast<char>(kUnassignedCp1251Byte));
        if (at != std::string_view::npos) found = where(field) + ": " + UnassignedByteProblem(at);
      },
      [&](auto& where, const std::string& field, std::string_view entry) {
        const auto tail = static_cast<unsigned char>(entry[kIpv4EntrySize - 1]);
        if (found.empty() && tail != 0) {
          found = where(field) + ": an IPv4 entry whose sixth byte is " +
                  std::to_string(tail) + ", not 0, has no dotted form";
        }
      });
  return found;
}

// -------------------------------------------------------------------- JSON

void AppendKey(const char* key, std::string* out) {
  out->push_back('"');
  *out += key;
  *out += "\":";
}

template <typename Value>
void AppendSlots(const char* key, std::size_t slots, std::string (*name)(std::size_t),
                 Value value, std::string* out) {
  out->push_back(',');
  AppendKey(key, out);
  out->push_back('{');
  for (std::size_t s = 0; s < slots; ++s) {
    if (s > 0) out->push_back(',');
    AppendKey(name(s).c_str(), out);
    AppendInt(value(s), out);
  }
  out->push_back('}');
}

void AppendEaddress(std::string_view list, std::string* out) {
  out->push_back('[');
  ForEachEntry(list, [&](unsigned e, std::string_view entry) {
    if (e > 0) out->push_back(',');
    if (IsIpv4Entry(entry)) {
      *out += '"' + DottedQuad(entry) + '"';
      return;
    }
    const std::string_view text = EntryText(entry);
    if (IsDottedText(text)) {
      *out += "{\"text\":";
      AppendJsonString(text, out);
      out->push_back('}');
    } else {
      AppendJsonString(text, out);
    }
  });
  out->push_back(']');
}

void AppendRecordJson(const DbFile& db, std::uint32_t i, std::string* out) {
  out->push_back('{');
  AppendKey("name", out);
  AppendJsonString(db.Name(i), out);
  for (std::size_t k = 0; k < kRecordTextCount; ++k) {
    out->push_back(',');
    AppendKey(kRecordTextNames[k], out);
    AppendJsonString(db.Text(k, i), out);
  }
  out->push_back(',');
  AppendKey("eaddress", out);
  AppendEaddress(db.Eaddr(i), out);
  for (std::size_t k = 0; k < kTimeCount; ++k) {
    out->push_back(',');
    AppendKey(kTimeNames[k], out);
    AppendInt(db.Time(k, i), out);
  }
  AppendSlots("stats", kStatCount, StatKey, [&](std::size_t s) { return db.Stat(s, i); }, out);
  AppendSlots("set", kSetCount, SetKey, [&](std::size_t s) { return db.Set(s, i); }, out);
  AppendSlots("lockset", kLocksetCount, LocksetKey,
              [&](std::size_t s) { return db.Lockset(s, i); }, out);
  AppendSlots("priv", kPrivCount, PrivKey, [&](std::size_t s) { return db.Priv(s, i); }, out);
  out->push_back('}');
}

void AppendGroupJson(const DbFile& db, std::uint32_t g, std::string* out) {
  out->push_back('{');
  AppendKey("name", out);
  AppendJsonString(db.GroupName(g), out);
  for (std::size_t k = 0; k < kGroupTextCount; ++k) {
    out->push_back(',');
    AppendKey(kGroupTextNames[k], out);
    AppendJsonString(db.GroupText(k, g), out);
  }
  AppendSlots("gset", kGsetCount, GsetKey, [&](std::size_t s) { return db.Gset(s, g); }, out);
  AppendSlots("gpriv", kGprivCount, PrivKey, [&](std::size_t s) { return db.Gpriv(s, g); },
              out);
  out->push_back('}');
}

void WriteJson(const DbFile& db, Output& out, Progress& progress) {
  std::string line = "{\n\"format\": \"" + std::string(kExportFormatName) +
                     "\",\n\"version\": " + std::to_string(kExportVersion) +
                     ",\n\"sort_type\": " + std::to_string(db.sort_type()) +
                     ",\n\"records\": [\n";
  out.Write(line);
  const std::uint32_t r = db.records();
  for (std::uint32_t i = 0; i < r; ++i) {
    line.clear();
    AppendRecordJson(db, i, &line);
    line += (i + 1 < r) ? ",\n" : "\n";
    out.Write(line);
    if (i % 1024 == 0) progress.Update(i);
  }
  out.Write("],\n\"groups\": [\n");
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    line.clear();
    AppendGroupJson(db, g, &line);
    line += (g + 1 < db.groups()) ? ",\n" : "\n";
    out.Write(line);
  }
  out.Write("],\n\"ranking\": [\n");
  if (db.has_ranking()) {
    for (std::uint32_t p = 0; p < r; ++p) {
      line = "{\"name\":";
      AppendJsonString(db.RankName(p), &line);
      line += ",\"value\":" + RankValueJson(db.RankValue(p));
      line += (p + 1 < r) ? "},\n" : "}\n";
      out.Write(line);
    }
  }
  out.Write("]\n}\n");
  progress.Update(r);
}

// --------------------------------------------------------------------- CSV

// A text cell: quoted, quotes doubled, in UTF-8. A text that a spreadsheet
// would run as a formula gets a leading apostrophe, which marks it as text.
void AppendCsvText(std::string_view bytes, std::string* out) {
  out->push_back('"');
  if (!bytes.empty() && (bytes[0] == '=' || bytes[0] == '+' || bytes[0] == '-' ||
                         bytes[0] == '@' || bytes[0] == '\t' || bytes[0] == '\r')) {
    out->push_back('\'');
  }
  for (unsigned char b : bytes) {
    if (b == '"') out->push_back('"');
    AppendUtf8(Cp1251ToCodePoint(b), out);
  }
  out->push_back('"');
}

std::string EaddrCell(std::string_view entry) {
  return IsIpv4Entry(entry) ? DottedQuad(entry) : std::string(EntryText(entry));
}

void WriteCsvRecords(const DbFile& db, Output& out, Progress& progress) {
  std::string line = "\xEF\xBB\xBF";  // the byte order mark: UTF-8 for spreadsheets
  line += "name";
  for (const char* t : kRecordTextNames) line += std::string(",") + t;
  for (std::size_t e = 0; e < kEaddrSlots; ++e) line += ",eaddress." + std::to_string(e);
  for (const char* t : kTimeNames) line += std::string(",") + t;
  for (std::size_t s = 0; s < kStatCount; ++s) line += "," + StatKey(s);
  for (std::size_t s = 0; s < kSetCount; ++s) line += ",set." + SetKey(s);
  for (std::size_t s = 0; s < kLocksetCount; ++s) line += ",lockset." + LocksetKey(s);
  for (std::size_t s = 0; s < kPrivCount; ++s) line += ",priv." + PrivKey(s);
  line += ",place,rank_value\r\n";
  out.Write(line);
  const std::uint32_t r = db.records();
  std::vector<std::uint32_t> place(r, 0);
  if (db.has_ranking() && db.ranking_mapped()) {
    for (std::uint32_t p = 0; p < r; ++p) place[db.RankRecord(p)] = p + 1;
  }
  for (std::uint32_t i = 0; i < r; ++i) {
    line.clear();
    AppendCsvText(db.Name(i), &line);
    for (std::size_t k = 0; k < kRecordTextCount; ++k) {
      line.push_back(',');
      AppendCsvText(db.Text(k, i), &line);
    }
    // One column for each of the ten entries a list may hold; a damaged
    // list's further entries have none.
    std::size_t cells = 0;
    ForEachEntry(db.Eaddr(i), [&](unsigned e, std::string_view entry) {
      if (e >= kEaddrSlots) return;
      line.push_back(',');
      AppendCsvText(EaddrCell(entry), &line);
      ++cells;
    });
    for (; cells < kEaddrSlots; ++cells) line.push_back(',');
    for (std::size_t k = 0; k < kTimeCount; ++k) {
      line.push_back(',');
      AppendInt(db.Time(k, i), &line);
    }
    for (std::size_t s = 0; s < kStatCount; ++s) {
      line.push_back(',');
      AppendInt(db.Stat(s, i), &line);
    }
    for (std::size_t s = 0; s < kSetCount; ++s) {
      line.push_back(',');
      AppendInt(db.Set(s, i), &line);
    }
    for (std::size_t s = 0; s < kLocksetCount; ++s) {
      line.push_back(',');
      AppendInt(db.Lockset(s, i), &line);
    }
    for (std::size_t s = 0; s < kPrivCount; ++s) {
      line.push_back(',');
      AppendInt(db.Priv(s, i), &line);
    }
    line.push_back(',');
    if (place[i] != 0) {
      AppendInt(place[i], &line);
      line += "," + RankValueJson(db.RankValue(place[i] - 1));
    } else {
      line.push_back(',');
    }
    line += "\r\n";
    out.Write(line);
    if (i % 1024 == 0) progress.Update(i);
  }
  progress.Update(r);
}

void WriteCsvGroups(const DbFile& db, Output& out) {
  std::string line = "\xEF\xBB\xBF";
  line += "name";
  for (const char* t : kGroupTextNames) line += std::string(",") + t;
  for (std::size_t s = 0; s < kGsetCount; ++s) line += ",gset." + GsetKey(s);
  for (std::size_t s = 0; s < kGprivCount; ++s) line += ",gpriv." + PrivKey(s);
  line += "\r\n";
  out.Write(line);
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    line.clear();
    AppendCsvText(db.GroupName(g), &line);
    for (std::size_t k = 0; k < kGroupTextCount; ++k) {
      line.push_back(',');
      AppendCsvText(db.GroupText(k, g), &line);
    }
    for (std::size_t s = 0; s < kGsetCount; ++s) {
      line.push_back(',');
      AppendInt(db.Gset(s, g), &line);
    }
    for (std::size_t s = 0; s < kGprivCount; ++s) {
      line.push_back(',');
      AppendInt(db.Gpriv(s, g), &line);
    }
    line += "\r\n";
    out.Write(line);
  }
}

}  // namespace

int RunExport(const ExportOptions& options, std::ostream& err) {
  const bool json = options.format == "json";
  if (!json && options.format != "csv") {
    err << "nicksys export: unknown format " << QuotedUtf8(options.format) << " (json or csv)\n";
    return kExitBadInput;
  }
  if (options.table != "records" && options.table != "groups") {
    err << "nicksys export: unknown table " << QuotedUtf8(options.table) << " (records or groups)\n";
    return kExitBadInput;
  }
  DbFile db;
  if (!OpenOrReport(options.path, "export", &db, err)) return kExitIo;
  std::string error;
  const ImageProblem* fault = db.first_fault();
  if (fault != nullptr && !(options.damaged && db.whole())) {
    err << "nicksys export: " << options.path << ": " << DescribeProblem(db, *fault) << "\n";
    return kExitBadInput;
  }
  if (fault != nullptr) {
    err << "nicksys export: " << options.path << ": exported although it does not load: "
        << DescribeProblem(db, *fault) << "\n";
  }
  error = FindUnexportable(db);
  if (!error.empty()) {
    err << "nicksys export: " << options.path << ": " << error << "\n";
    return kExitBadInput;
  }
  Output out;
  if (!out.Open(options.out, options.force, &error)) {
    err << "nicksys export: " << error << "\n";
    return kExitIo;
  }
  {
    Progress progress("export", db.records());
    if (json) {
      WriteJson(db, out, progress);
    } else if (options.table == "records") {
      WriteCsvRecords(db, out, progress);
    } else {
      WriteCsvGroups(db, out);
    }
  }
  if (!out.Commit(&error)) {
    err << "nicksys export: " << error << "\n";
    return kExitIo;
  }
  return kExitOk;
}
