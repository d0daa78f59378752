// export: every record, group and ranking position of a database file as
// JSON (the form import reads back) or as CSV tables for a spreadsheet.
#include <cstring>
#include <iostream>
#include <string>

#include "nicksys/eaddrlist.h"
#include "tools/cp1251.h"
#include "tools/dbfile.h"
#include "tools/dbtexts.h"
#include "tools/exchange.h"
#include "tools/report.h"
#include "tools/toolio.h"
#include "tools/tools.h"

namespace {

// -------------------------------------------------------------------- JSON

void AppendKey(const char* key, std::string* out) {
  // The key goes out without escaping, so it must hold no quote, backslash or control character.
  out->push_back('"');
  *out += key;
  *out += "\":";
}

// Writes one slot table as an object, such as "gset":{"0":0,"1":0}, taking each key from `name`
// and each number from `value`. Slots that hold 0 are written too. It starts with a comma, so it
// can only follow another member of the same object.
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

// An IPv4 entry in its dotted form, or, when its sixth byte is not 0, in
// the lossless form of its six bytes; a text entry as a text, written
// {"text": ...} when it looks like an address.
void AppendEaddress(TextEncoding enc, std::string_view list, std::string* out) {
  out->push_back('[');
  // `e` counts the entries from 0, so every entry but the first puts a comma before itself.
  ForEachEntry(list, [&](unsigned e, std::string_view entry) {
    if (e > 0) out->push_back(',');
    if (IsIpv4Entry(entry)) {
      if (entry[kIpv4EntrySize - 1] != 0) {
        AppendHexForm(entry, out);
      } else {
        *out += '"' + DottedQuad(entry) + '"';
      }
      // Leaves the lambda for this entry only; the list goes on with the next.
      return;
    }
    const std::string_view text = EntryText(entry);
    if (IsDottedText(text)) {
      *out += "{\"text\":";
      AppendJsonText(enc, text, out);
      out->push_back('}');
    } else {
      AppendJsonText(enc, text, out);
    }
  });
  out->push_back(']');
}

void AppendRecordJson(const DbFile& db, TextEncoding enc, std::uint32_t i, std::string* out) {
  out->push_back('{');
  AppendKey("name", out);
  AppendJsonText(enc, db.Name(i), out);
  for (std::size_t k = 0; k < kRecordTextCount; ++k) {
    out->push_back(',');
    AppendKey(kRecordTextNames[k], out);
    AppendJsonText(enc, db.Text(k, i), out);
  }
  out->push_back(',');
  AppendKey("eaddress", out);
  AppendEaddress(enc, db.Eaddr(i), out);
  for (std::size_t k = 0; k < kTimeCount; ++k) {
    out->push_back(',');
    AppendKey(kTimeNames[k], out);
    AppendInt(db.Time(k, i), out);
  }
  AppendSlots("stats", kNumStats, StatKey, [&](std::size_t s) { return db.Stat(s, i); }, out);
  AppendSlots("set", kSetSlots, SetKey, [&](std::size_t s) { return db.Set(s, i); }, out);
  AppendSlots("lockset", kLocksetSlots, LocksetKey,
              [&](std::size_t s) { return db.Lockset(s, i); }, out);
  AppendSlots("priv", kPrivSlots, PrivKey, [&](std::size_t s) { return db.Priv(s, i); }, out);
  out->push_back('}');
}

void AppendGroupJson(const DbFile& db, TextEncoding enc, std::uint32_t g, std::string* out) {
  out->push_back('{');
  AppendKey("name", out);
  AppendJsonText(enc, db.GroupName(g), out);
  for (std::size_t k = 0; k < kGroupTextCount; ++k) {
    out->push_back(',');
    AppendKey(kGroupTextNames[k], out);
    AppendJsonText(enc, db.GroupText(k, g), out);
  }
  AppendSlots("gset", kGsetSlots, GsetKey, [&](std::size_t s) { return db.Gset(s, g); }, out);
  AppendSlots("gpriv", kGprivSlots, PrivKey, [&](std::size_t s) { return db.Gpriv(s, g); },
              out);
  out->push_back('}');
}

void WriteJson(const DbFile& db, TextEncoding enc, Output& out, Progress& progress) {
  std::string line = "{\n\"format\": \"" + std::string(kExportFormatName) +
                     "\",\n\"version\": " + std::to_string(kExportVersion) +
                     ",\n\"encoding\": \"" + TextEncodingName(enc) +
                     "\",\n\"sort_type\": " + std::to_string(db.sort_type()) +
                     ",\n\"records\": [\n";
  out.Write(line);
  const std::uint32_t r = db.records();
  for (std::uint32_t i = 0; i < r; ++i) {
    line.clear();
    AppendRecordJson(db, enc, i, &line);
    line += (i + 1 < r) ? ",\n" : "\n";
    out.Write(line);
    if (i % 1024 == 0) progress.Update(i);
  }
  out.Write("],\n\"groups\": [\n");
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    line.clear();
    AppendGroupJson(db, enc, g, &line);
    line += (g + 1 < db.groups()) ? ",\n" : "\n";
    out.Write(line);
  }
  out.Write("],\n\"ranking\": [\n");
  if (db.has_ranking()) {
    for (std::uint32_t p = 0; p < r; ++p) {
      line = "{\"name\":";
      AppendJsonText(enc, db.RankName(p), &line);
      line += ",\"value\":" + RankValueJson(db.RankValueBits(p));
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
// A byte that does not convert shows as U+FFFD: the table is for reading.
// So does a control character other than tab and line breaks (C0, DEL and
// C1, such as the escape and U+009B that begin a terminal's commands).
void AppendCsvText(TextEncoding enc, std::string_view bytes, std::string* out) {
  out->push_back('"');
  if (!bytes.empty() && (bytes[0] == '=' || bytes[0] == '+' || bytes[0] == '-' ||
                         bytes[0] == '@' || bytes[0] == '\t' || bytes[0] == '\r')) {
    out->push_back('\'');
  }
  for (char c : ShowReadableText(enc, bytes)) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

std::string EaddrCell(std::string_view entry) {
  return IsIpv4Entry(entry) ? DottedQuad(entry) : std::string(EntryText(entry));
}

void WriteCsvRecords(const DbFile& db, TextEncoding enc, Output& out, Progress& progress) {
  std::string line = "\xEF\xBB\xBF";  // the byte order mark: UTF-8 for spreadsheets
  line += "name";
  for (const char* t : kRecordTextNames) line += std::string(",") + t;
  for (std::size_t e = 0; e < kEaddrSlots; ++e) line += ",eaddress." + std::to_string(e);
  for (const char* t : kTimeNames) line += std::string(",") + t;
  for (std::size_t s = 0; s < kNumStats; ++s) line += "," + StatKey(s);
  for (std::size_t s = 0; s < kSetSlots; ++s) line += ",set." + SetKey(s);
  for (std::size_t s = 0; s < kLocksetSlots; ++s) line += ",lockset." + LocksetKey(s);
  for (std::size_t s = 0; s < kPrivSlots; ++s) line += ",priv." + PrivKey(s);
  line += ",place,rank_value\r\n";
  out.Write(line);
  const std::uint32_t r = db.records();
  std::vector<std::uint32_t> place(r, 0);
  if (db.has_ranking() && db.ranking_mapped()) {
    for (std::uint32_t p = 0; p < r; ++p) place[db.RankRecord(p)] = p + 1;
  }
  for (std::uint32_t i = 0; i < r; ++i) {
    line.clear();
    AppendCsvText(enc, db.Name(i), &line);
    for (std::size_t k = 0; k < kRecordTextCount; ++k) {
      line.push_back(',');
      AppendCsvText(enc, db.Text(k, i), &line);
    }
    // One column for each of the ten entries a list may hold; a damaged
    // list's further entries have none.
    std::size_t cells = 0;
    ForEachEntry(db.Eaddr(i), [&](unsigned e, std::string_view entry) {
      if (e >= kEaddrSlots) return;
      line.push_back(',');
      AppendCsvText(enc, EaddrCell(entry), &line);
      ++cells;
    });
    for (; cells < kEaddrSlots; ++cells) line.push_back(',');
    for (std::size_t k = 0; k < kTimeCount; ++k) {
      line.push_back(',');
      AppendInt(db.Time(k, i), &line);
    }
    for (std::size_t s = 0; s < kNumStats; ++s) {
      line.push_back(',');
      AppendInt(db.Stat(s, i), &line);
    }
    for (std::size_t s = 0; s < kSetSlots; ++s) {
      line.push_back(',');
      AppendInt(db.Set(s, i), &line);
    }
    for (std::size_t s = 0; s < kLocksetSlots; ++s) {
      line.push_back(',');
      AppendInt(db.Lockset(s, i), &line);
    }
    for (std::size_t s = 0; s < kPrivSlots; ++s) {
      line.push_back(',');
      AppendInt(db.Priv(s, i), &line);
    }
    line.push_back(',');
    if (place[i] != 0) {
      AppendInt(place[i], &line);
      line += "," + RankValueJson(db.RankValueBits(place[i] - 1));
    } else {
      line.push_back(',');
    }
    line += "\r\n";
    out.Write(line);
    if (i % 1024 == 0) progress.Update(i);
  }
  progress.Update(r);
}

void WriteCsvGroups(const DbFile& db, TextEncoding enc, Output& out) {
  std::string line = "\xEF\xBB\xBF";
  line += "name";
  for (const char* t : kGroupTextNames) line += std::string(",") + t;
  for (std::size_t s = 0; s < kGsetSlots; ++s) line += ",gset." + GsetKey(s);
  for (std::size_t s = 0; s < kGprivSlots; ++s) line += ",gpriv." + PrivKey(s);
  line += "\r\n";
  out.Write(line);
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    line.clear();
    AppendCsvText(enc, db.GroupName(g), &line);
    for (std::size_t k = 0; k < kGroupTextCount; ++k) {
      line.push_back(',');
      AppendCsvText(enc, db.GroupText(k, g), &line);
    }
    for (std::size_t s = 0; s < kGsetSlots; ++s) {
      line.push_back(',');
      AppendInt(db.Gset(s, g), &line);
    }
    for (std::size_t s = 0; s < kGprivSlots; ++s) {
      line.push_back(',');
      AppendInt(db.Gpriv(s, g), &line);
    }
    line += "\r\n";
    out.Write(line);
  }
}

// The number of texts of the file (the ranking's copies of names too, as
// the JSON export writes them) that are no well-formed UTF-8.
std::uint64_t TextsNotUtf8(const DbFile& db) {
  std::uint64_t count = 0;
  std::string utf8;
  VisitTexts(
      db,
      [&](auto&, const std::string&, std::string_view text) {
        std::size_t at = 0;
        utf8.clear();
        if (!BytesToUtf8(TextEncoding::kUtf8, text, &utf8, &at)) ++count;
      },
      [](auto&, const std::string&, std::string_view) {});
  return count;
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
  if (json && options.table != "records") {
    // The JSON export holds every table; --table picks one for a CSV sheet.
    err << "nicksys export: --table " << options.table
        << " needs --format csv (the JSON export holds the records and the groups)\n";
    return kExitBadInput;
  }
  TextEncoding enc;
  if (!EncodingOrReport(options.encoding, "export", &enc, err)) return kExitBadInput;
  DbFile db;
  if (!OpenOrReport(options.path, "export", &db, err)) return kExitIo;
  std::string error;
  const ImageProblem* fault = db.first_fault();
  if (fault != nullptr && !(options.damaged && db.whole())) {
    err << "nicksys export: " << options.path << ": " << DescribeProblem(db, *fault);
    if (db.whole()) err << " (export --damaged writes it anyway, to be mended and imported)";
    err << "\n";
    return kExitBadInput;
  }
  if (fault != nullptr) {
    err << "nicksys export: " << options.path << ": exported although it does not load: "
        << DescribeProblem(db, *fault) << "\n";
  }
  Output out;
  if (!out.Open(options.out, options.force, &error, options.path)) {
    err << "nicksys export: " << error << "\n";
    return kExitIo;
  }
  {
    Progress progress("export", db.records());
    if (json) {
      WriteJson(db, enc, out, progress);
    } else if (options.table == "records") {
      WriteCsvRecords(db, enc, out, progress);
    } else {
      WriteCsvGroups(db, enc, out);
    }
  }
  if (!out.Commit(&error)) {
    err << "nicksys export: " << error << "\n";
    return kExitIo;
  }
  // A Windows-1251 database read as UTF-8 exports every Cyrillic text in
  // hex (or, in CSV, as replacement characters): said once, not per text.
  if (enc == TextEncoding::kUtf8) {
    if (const std::uint64_t n = TextsNotUtf8(db); n > 0) {
      err << "nicksys export: warning: " << n << (n == 1 ? " text is" : " texts are")
          << " not UTF-8: is the database Windows-1251? (then leave out --encoding utf-8)\n";
    }
  }
  return kExitOk;
}
