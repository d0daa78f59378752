// import: a database file built from a JSON export. The document is read
// as a stream (tools/jsonreader.h); each record, group or ranking position
// is read field by field (tools/importfields.h) into the file being built
// (tools/importimage.h), whose names are then checked as a load checks them
// (tools/importnames.h). Every problem is reported by element and field,
// and the file is written only when there is none.
//
// Sections: the elements (records, groups, ranking positions); the
// document's own members; RunImport.
#include <bit>
#include <iostream>
#include <new>
#include <string>

#include "nicksys/eaddrlist.h"
#include "tools/cp1251.h"
#include "tools/exchange.h"
#include "tools/importfields.h"
#include "tools/importimage.h"
#include "tools/importnames.h"
#include "tools/jsonreader.h"
#include "tools/report.h"
#include "tools/toolio.h"
#include "tools/tools.h"

namespace {

// A file that import replaces is kept as "<out>.before-import-<UTC time>".
constexpr const char* kImportKeptSuffix = ".before-import-";

// The longest string a name or text in its plain form can be written as:
// each of its bytes as an escape \uXXXX.
constexpr std::size_t kMaxPlainString = 6 * kMaxCommandText;
// The longest {"hex": ...} string: two digits for each byte a file holds.
constexpr std::uint64_t kMaxHexString = 2 * ImportImage::kMaxFileBytes;
// The most tokens an element can take (a record with every field, every
// slot and ten entries takes about 500).
constexpr std::size_t kMaxElementTokens = 4096;

// ------------------------------------------------------------- the elements

// What the elements are read into, and how.
struct Import {
  ImportImage img;
  TextEncoding encoding = TextEncoding::kCp1251;  // how texts' characters become bytes
  bool encoding_given = false;                    // by --encoding
  bool texts_read = false;                        // an element has been read
};

const SlotKeys& StatKeys() {
  static const SlotKeys keys(kNumStats, StatKey);
  return keys;
}

// Appends the eaddress list `v` in its file form to `list`.
void ReadEaddress(Fields& f, const Value& v, std::string* list) {
  if (!v.is_array()) {
    f.Problem("eaddress", "must be an array");
    return;
  }
  const std::size_t n = v.size();
  if (n > kEaddrSlots) {
    f.Problem("eaddress", std::to_string(n) + " entries; a list holds at most " +
                              std::to_string(kEaddrSlots));
    return;
  }
  (*list)[0] = static_cast<char>(n);
  v.ForElements([&](std::size_t e, const Value& entry) {
    const std::string field = "eaddress[" + std::to_string(e) + "]";
    if (entry.is_string() && IsDottedText(entry.str())) {
      Ipv4Address address;
      if (!ParseDottedQuad(entry.str(), address.octet)) {
        f.Problem(field, "is not an IPv4 address a.b.c.d of numbers 0-255 (a text entry of "
                         "digits and dots is written {\"text\": ...})");
        return;
      }
      list->append(Ipv4EntryBytes(address).view());
      return;
    }
    Value text = entry;
    std::string bytes;
    if (entry.is_object()) {
      Value member = entry;
      if (entry.size() == 1 && entry.Find(kHexMember, &member)) {
        // The entry's bytes as the file holds them: an IPv4 entry is six
        // bytes from its marker on, whatever the sixth; a text has no NUL.
        if (!f.HexBytes(entry, field, &bytes)) return;
        if (!bytes.empty() && bytes[0] == static_cast<char>(kIpv4Marker)) {
          if (bytes.size() != kIpv4EntrySize) {
            f.Problem(field, "hex: an entry that begins with 01 is an IPv4 entry of 6 bytes");
            return;
          }
          *list += bytes;
          return;
        }
        if (!f.HexText(entry, field, &bytes)) return;
        *list += bytes;
        list->push_back('\0');
        return;
      }
      if (entry.size() != 1 || !entry.Find("text", &member)) {
        f.Problem(field, "an object entry holds exactly one member, \"text\" or \"hex\"");
        return;
      }
      text = member;
    }
    if (!f.Text(text, field, &bytes)) return;
    if (!bytes.empty() && bytes[0] == static_cast<char>(kIpv4Marker)) {
      f.Problem(field, "begins with U+0001, which marks an IPv4 entry");
      return;
    }
    *list += bytes;
    list->push_back('\0');
  });
}


constexpr const char* kRecordFields[] = {
    "name",    "title",     "titletv", "ugroup",      "address", "pass",
    "info",    "notes",     "email",   "unick",       "eaddress", "regtime",
    "identtime", "unidenttime", "stats", "set",       "lockset", "priv"};
constexpr std::size_t kRecordRequired = 1;    // name
constexpr std::size_t kFirstRecordText = 1;   // title ... unick follow the name
constexpr std::size_t kEaddressField = 10;
constexpr std::size_t kFirstTimeField = 11;
constexpr std::size_t kStatsField = 14;

void ReadRecord(const Value& rec, std::size_t index, Import& im, Problems& problems,
                ImportRecord* r) {
  static const SlotKeys set_keys(kSetSlots, SetKey);
  static const SlotKeys lockset_keys(kLocksetSlots, LocksetKey);
  static const SlotKeys priv_keys(kPrivSlots, PrivKey);
  Fields f(problems, "record", index, rec, im.encoding);
  if (!rec.is_object()) {
    f.Problem("", "must be an object");
    return;
  }
  f.Members(rec, kRecordFields, kRecordRequired, [&](std::size_t k, const Value& v) {
    const char* key = kRecordFields[k];
    if (k == 0) {
      r->name_read = f.Text(v, key, &r->name);
      if (!r->name_read) r->name.clear();
    } else if (k < kEaddressField) {
      if (!f.Text(v, key, &r->text[k - kFirstRecordText])) r->text[k - kFirstRecordText].clear();
    } else if (k == kEaddressField) {
      ReadEaddress(f, v, &r->eaddr);
    } else if (k < kStatsField) {
      f.Int32(v, key, &r->times[k - kFirstTimeField]);
    } else if (k == kStatsField) {
      f.Slots(v, key, StatKeys(), INT32_MIN, INT32_MAX, r->stats);
    } else if (k == kStatsField + 1) {
      f.Slots(v, key, set_keys, 0, 255, r->set);
    } else if (k == kStatsField + 2) {
      f.Slots(v, key, lockset_keys, 0, 255, r->lockset);
    } else {
      f.Slots(v, key, priv_keys, 0, 255, r->priv);
    }
  });
}

constexpr const char* kGroupFields[] = {"name", "title", "titletv", "info", "gset", "gpriv"};
constexpr std::size_t kGroupRequired = 1;  // name

void ReadGroup(const Value& grp, std::size_t index, Import& im, Problems& problems,
               ImportGroup* g) {
  static const SlotKeys gset_keys(kGsetSlots, GsetKey);
  static const SlotKeys gpriv_keys(kGprivSlots, PrivKey);
  Fields f(problems, "group", index, grp, im.encoding);
  if (!grp.is_object()) {
    f.Problem("", "must be an object");
    return;
  }
  f.Members(grp, kGroupFields, kGroupRequired, [&](std::size_t k, const Value& v) {
    if (k == 0) {
      g->name_read = f.Text(v, "name", &g->name);
      if (!g->name_read) g->name.clear();
    } else if (k <= kGroupTextCount) {
      if (!f.Text(v, kGroupFields[k], &g->text[k - 1])) g->text[k - 1].clear();
    } else if (k == 4) {
      f.Slots(v, "gset", gset_keys, 0, 255, g->gset);
    } else {
      f.Slots(v, "gpriv", gpriv_keys, 0, 255, g->gpriv);
    }
  });
}

constexpr const char* kRankFields[] = {"name", "value"};
constexpr std::size_t kRankRequired = 2;  // name and value

// Reads the position; false when it takes the file past its limit.
bool AddRankPosition(const Value& pos, std::size_t index, Import& im, Problems& problems) {
  Fields f(problems, "ranking position", index, pos, im.encoding);
  std::string name;
  bool plain = false;
  std::uint32_t value = 0;  // the float's bits
  if (!pos.is_object()) {
    f.Problem("", "must be an object");
  } else {
    f.Members(pos, kRankFields, kRankRequired, [&](std::size_t k, const Value& v) {
      if (k == 0) {
        if (f.Text(v, "name", &name)) {
          plain = v.is_string();
        } else {
          name.clear();
        }
      } else if (v.is_number()) {
        value = std::bit_cast<std::uint32_t>(static_cast<float>(v.number()));
      } else if (!v.is_string() || !ParseRankValueBits(v.str(), &value)) {
        f.Problem("value", "must be a number, or \"0x\" and the eight hex digits of a float");
      }
    });
  }
  return im.img.AddRankPosition(name, plain, value);
}

// Every element takes its place, so that later messages count alike. False
// when it takes the file past its limit.
bool AddElement(const StreamedArray& array, std::size_t index, const Value& v, Import& im,
                Problems& problems) {
  im.texts_read = true;
  bool added = false;
  const char* kind = array.element;
  if (array.member == std::string_view("records")) {
    ImportRecord r;
    ReadRecord(v, index, im, problems, &r);
    added = im.img.AddRecord(r);
  } else if (array.member == std::string_view("groups")) {
    ImportGroup g;
    ReadGroup(v, index, im, problems, &g);
    added = im.img.AddGroup(g);
  } else {
    added = AddRankPosition(v, index, im, problems);
  }
  if (!added) {
    problems.Add(std::string(kind) + " " + std::to_string(index) +
                 ": the database would take more than " +
                 std::to_string(ImportImage::kMaxFileBytes) +
                 " bytes with it; its file holds at most 4 GiB");
  }
  return added;
}

// ------------------------------------------------------- the document's own

constexpr StreamedArray kStreamed[] = {
    {"records", "record"}, {"groups", "group"}, {"ranking", "ranking position"}};

// The document's own members, read as they come.
class DocumentMembers {
 public:
  DocumentMembers(Import& im, Problems& problems) : im_(im), problems_(problems) {}

  // False when reading should stop: the texts would go wrong.
  bool Member(const std::string& key, const Value& v) {
    Fields f(problems_, "document");
    if (key == "records" || key == "groups" || key == "ranking") {
      f.Problem(key, "must be an array");
    } else if (key == "format") {
      format_given_ = true;
      if (v.is_string()) format_ = v.str();
    } else if (key == "version") {
      version_given_ = true;
      bool in_range = false;
      if (v.is_integer()) version_ = static_cast<int>(v.integer(0, 1000, &in_range));
      if (!in_range) version_ = -1;
    } else if (key == "encoding") {
      return Encoding(f, v);
    } else if (key == "sort_type") {
      std::int32_t sort_type = 0;
      if (f.Int32(v, "sort_type", &sort_type)) im_.img.set_sort_type(sort_type);
    } else {
      f.Problem(DisplayUtf8(key), "unknown member");
    }
    return true;
  }

  // After the document: its format and version, which are required.
  void Finish() {
    Fields f(problems_, "document");
    if (!format_given_) {
      f.Problem("format", std::string("missing (a database export has \"format\": \"") +
                              kExportFormatName + "\")");
      return;
    }
    if (format_ != kExportFormatName) {
      problems_.Add(std::string("not a database export: \"format\" is not \"") +
                    kExportFormatName + "\"");
      return;
    }
    if (!version_given_) {
      f.Problem("version", "missing");
    } else if (version_ != kExportVersion) {
      f.Problem("version", "this program reads version " + std::to_string(kExportVersion));
    }
  }

 private:
  // The encoding the export's texts were written in: the one they are
  // stored in, unless --encoding names another.
  bool Encoding(Fields& f, const Value& v) {
    TextEncoding given;
    if (!v.is_string() || !ParseTextEncoding(v.str(), &given)) {
      f.Problem("encoding", "must be \"cp1251\" or \"utf-8\"");
      return true;
    }
    if (given == im_.encoding) return true;
    if (im_.encoding_given) {
      f.Problem("encoding", std::string("the export's texts were read from the database as ") +
                                TextEncodingName(given) + "; --encoding " +
                                TextEncodingName(im_.encoding) +
                                " would store every one of them in other bytes (leave "
                                "--encoding out, or give --encoding " +
                                TextEncodingName(given) + ")");
      return false;
    }
    if (im_.texts_read) {
      f.Problem("encoding", "comes after the records, groups or ranking, whose texts it decides");
      return false;
    }
    im_.encoding = given;
    return true;
  }

  Import& im_;
  Problems& problems_;
  bool format_given_ = false;
  std::string format_;
  bool version_given_ = false;
  int version_ = -1;
};

}  // namespace

// ------------------------------------------------------------- RunImport

int RunImport(const ImportOptions& options, std::ostream& err) {
  Import im;
  im.encoding_given = !options.encoding.empty();
  if (im.encoding_given && !EncodingOrReport(options.encoding, "import", &im.encoding, err)) {
    return kExitBadInput;
  }
  Problems problems(err, "nicksys import: " + options.json + ": ");
  // The file it replaces may be a bot's database, whose ".bak" is the
  // bot's own backup: it is kept under a name of its own instead.
  Output out(Output::Access::kPrivate, kImportKeptSuffix);
  std::string error;
  if (options.out.empty() || options.out == "-") {
    err << "nicksys import: --out names the database file to write\n";
    return kExitBadInput;
  }
  if (!out.Open(options.out, options.force, &error, options.json)) {
    err << "nicksys import: " << error << "\n";
    return kExitIo;
  }
  kport::OwnedHandle file;
  std::uint64_t size = 0;
  if (options.json != "-" && !OpenInput(options.json, &file, &size, &error)) {
    err << "nicksys import: " << error << "\n";
    return kExitIo;
  }
  InputStreamBuf input(options.json == "-" ? kport::StandardStream(0) : file.get());
  std::istream in(&input);
  try {
    Progress progress("import", size);
    DocumentMembers members(im, problems);
    JsonStreamReader* reader_ptr = nullptr;
    JsonStreamReader::Handler handler;
    handler.element = [&](const StreamedArray& a, std::size_t index, const Value& v) {
      if (!AddElement(a, index, v, im, problems)) reader_ptr->Stop();
    };
    handler.member = [&](const std::string& key, const Value& v) {
      if (!members.Member(key, v)) reader_ptr->Stop();
    };
    handler.problem = [&](const std::string& line) { problems.Add(line); };
    if (options.json != "-") handler.progress = [&](std::uint64_t at) { progress.Update(at); };
    JsonStreamReader reader(
        std::vector<StreamedArray>(std::begin(kStreamed), std::end(kStreamed)),
        JsonLimits{kMaxPlainString, kHexMember, kMaxHexString, kMaxElementTokens}, handler);
    reader_ptr = &reader;
    const bool read = reader.Read(in);
    if (input.failed()) {
      err << "nicksys import: " << options.json << ": cannot be read: "
          << SystemText(kport::LastError()) << "\n";
      return kExitIo;
    }
    if (!read) {
      problems.Summary();
      return kExitBadInput;
    }
    members.Finish();
    CheckNames(im.img, im.encoding, problems);
    if (problems.count() > 0) {
      problems.Summary();
      return kExitBadInput;
    }
    im.img.WriteTo(out);
  } catch (const std::bad_alloc&) {
    err << "nicksys import: " << options.json
        << ": out of memory: the input is too large for this machine\n";
    return kExitBadInput;
  }
  if (!out.Commit(&error)) {
    err << "nicksys import: " << error << "\n";
    return kExitIo;
  }
  if (!out.kept().empty()) {
    err << "nicksys import: " << options.out << " replaced; the file it replaced is kept as "
        << out.kept() << "\n";
  }
  return kExitOk;
}
