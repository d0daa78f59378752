// import: a database file built from a JSON export. The document is read
// as a stream (each record, group or ranking position becomes a short list
// of tokens of its own, then goes into the sections of the file), every
// problem is reported by record and field, and the file is written only
// when there is none.
//
// Sections: problems; slot keys; the image (the file being built); values
// (the tokens of one element); field readers; the elements (records,
// groups, ranking positions); the document (the SAX reader and the checks
// of names); RunImport.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "nicksys/eaddrlist.h"
#include "nicksys/imagereader.h"
#include "nicksys/nameindex.h"
#include "nicksys/textcolumn.h"
#include "tools/cp1251.h"
#include "tools/dbfile.h"
#include "tools/exchange.h"
#include "tools/report.h"
#include "tools/toolio.h"
#include "tools/tools.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"
#include "vocab/privnames.h"

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxShownProblems = 100;

// ---------------------------------------------------------------- problems

class Problems {
 public:
  Problems(std::ostream& err, std::string prefix) : err_(err), prefix_(std::move(prefix)) {}

  void Add(const std::string& line) {
    if (count_ < kMaxShownProblems) err_ << prefix_ << line << "\n";
    ++count_;
  }
  std::size_t count() const { return count_; }
  void Summary() {
    if (count_ > kMaxShownProblems) {
      err_ << prefix_ << "... and " << count_ - kMaxShownProblems << " more problems\n";
    }
    err_ << prefix_ << count_ << (count_ == 1 ? " problem" : " problems")
         << "; nothing written\n";
  }

 private:
  std::ostream& err_;
  std::string prefix_;
  std::size_t count_ = 0;
};

// --------------------------------------------------------------- slot keys

// Keys of a slot bank, ASCII letters folded: the table's names and the
// decimal number of every slot.
class SlotKeys {
 public:
  static constexpr std::size_t kMaxSlots = kNumStats;  // the largest bank

  SlotKeys(std::size_t slots, std::string (*name)(std::size_t)) : slots_(slots) {
    for (std::size_t s = 0; s < slots; ++s) {
      names_.push_back(name(s));
      map_.emplace(Fold(name(s)), s);
      map_.emplace(std::to_string(s), s);
    }
  }
  // The slot of `key`, or slots() when it names none. An export lists the
  // slots in order under their own names, so the slot after `previous` is
  // tried first.
  std::size_t Find(const std::string& key, std::size_t previous) const {
    const std::size_t next = previous + 1;
    if (next < slots_ && key == names_[next]) return next;
    const auto it = map_.find(Fold(key));
    return it == map_.end() ? slots_ : it->second;
  }
  std::size_t slots() const { return slots_; }

 private:
  static std::string Fold(std::string s) {
    for (char& c : s) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    return s;
  }
  std::size_t slots_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t, KeyedNoCaseHash> map_;  // keys folded
};

const SlotKeys& StatKeys() {
  static const SlotKeys keys(kNumStats, StatKey);
  return keys;
}

// -------------------------------------------------------------- the image

// The database being built, section by section in file form.
struct Image {
  TextEncoding encoding = TextEncoding::kCp1251;  // how texts' characters become bytes

  TextColumn names;
  std::string text[kRecordTextCount];
  std::string eaddr;
  std::vector<std::int32_t> times[kTimeCount];
  std::vector<std::int32_t> stats[kNumStats];
  std::vector<std::uint8_t> set[kSetSlots];
  std::vector<std::uint8_t> lockset[kLocksetSlots];
  std::vector<std::uint8_t> priv[kPrivSlots];

  // Whose name is missing or did not convert: it has been reported, and a
  // clash of its stand-in with another name would only repeat it.
  std::vector<bool> unread_names;
  std::vector<bool> unread_group_names;

  TextColumn group_names;
  std::string gtext[kGroupTextCount];
  std::vector<std::uint8_t> gset[kGsetSlots];
  std::vector<std::uint8_t> gpriv[kGprivSlots];

  std::int32_t sort_type = 0;
  std::string rank_names;
  std::vector<std::string> rank_display;  // the names as given, quoted for messages
  std::vector<std::uint32_t> rank_values;  // the bits of each 32-bit float

  std::uint32_t records() const { return static_cast<std::uint32_t>(names.size()); }
  std::uint32_t groups() const { return static_cast<std::uint32_t>(group_names.size()); }

  // The file's size: the header, the values by the counts, the texts as
  // they are.
  std::uint64_t Size() const {
    const std::uint32_t r = records();
    const std::uint32_t g = groups();
    std::uint64_t n = 0;
    for (const SectionFormat& f : kImageSections) {
      if (!SectionPresent(f, r, g, sort_type)) continue;
      if (f.kind == SectionKind::kHeader) {
        n += kImageHeaderSize;
      } else if (f.kind == SectionKind::kValues) {
        n += std::uint64_t{SectionEntries(f, r, g)} * f.slots * f.width;
      } else {
        ForEachPiece(f.section, [&](std::string_view piece) { n += piece.size(); });
      }
    }
    return n;
  }

  void WriteTo(Output& out) const {
    const std::uint32_t r = records();
    const std::uint32_t g = groups();
    for (const SectionFormat& f : kImageSections) {
      if (!SectionPresent(f, r, g, sort_type)) continue;
      if (f.kind == SectionKind::kHeader) {
        std::string header(kImageMagic, kImageMagicSize);
        const std::uint32_t counts[3] = {r, g, static_cast<std::uint32_t>(sort_type)};
        header.append(reinterpret_cast<const char*>(counts), sizeof counts);
        out.Write(header);
      } else {
        ForEachPiece(f.section, [&](std::string_view piece) { out.Write(piece); });
      }
    }
  }

 private:
  // Hands the bytes of section `s` (not the header) to `sink`, piece by
  // piece in file order.
  template <typename Sink>
  void ForEachPiece(ImageSection s, Sink&& sink) const {
    auto values = [&](const auto& v) {
      sink(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0])));
    };
    auto slots = [&](const auto& block) {
      for (const auto& v : block) values(v);
    };
    auto column = [&](const TextColumn& c) {
      for (std::size_t i = 0; i < c.size(); ++i) sink(c.View(i));
    };
    const auto i = static_cast<std::size_t>(s);
    auto nth = [&](ImageSection first) { return i - static_cast<std::size_t>(first); };
    switch (s) {
      case ImageSection::kRankNames: sink(rank_names); break;
      case ImageSection::kRankValues: values(rank_values); break;
      case ImageSection::kNames: column(names); break;
      case ImageSection::kStats: slots(stats); break;
      case ImageSection::kEaddr: sink(eaddr); break;
      case ImageSection::kRegtime:
      case ImageSection::kIdenttime:
      case ImageSection::kUnidenttime: values(times[nth(ImageSection::kRegtime)]); break;
      case ImageSection::kSet: slots(set); break;
      case ImageSection::kLockset: slots(lockset); break;
      case ImageSection::kPriv: slots(priv); break;
      case ImageSection::kGroupNames: column(group_names); break;
      case ImageSection::kGtitle:
      case ImageSection::kGtitletv:
      case ImageSection::kGinfo: sink(gtext[nth(ImageSection::kGtitle)]); break;
      case ImageSection::kGset: slots(gset); break;
      case ImageSection::kGpriv: slots(gpriv); break;
      case ImageSection::kHeader:
      case ImageSection::kCount: break;
      default: sink(text[nth(ImageSection::kTitle)]); break;  // title ... unick
    }
  }
};

// ------------------------------------------------------------------ values

// One element of the document as a flat list of tokens, cheap to build and
// to walk: a container's token knows where its end is, so a value is
// skipped in one step.
struct Token {
  enum Kind : std::uint8_t { kObject, kArray, kEnd, kKey, kString, kInt, kUint, kFloat, kBool, kNull };
  Kind kind;
  std::string text;          // of a key or a string
  std::int64_t i = 0;        // kInt
  std::uint64_t u = 0;       // kUint
  double d = 0;              // kFloat
  std::size_t end = 0;       // kObject, kArray: the index of its kEnd
};

// A value among the tokens: the token at `at` and, for a container,
// everything up to its end.
class Value {
 public:
  Value(const std::vector<Token>& t, std::size_t at) : t_(&t), at_(at) {}

  Token::Kind kind() const { return (*t_)[at_].kind; }
  bool is_object() const { return kind() == Token::kObject; }
  bool is_array() const { return kind() == Token::kArray; }
  bool is_string() const { return kind() == Token::kString; }
  bool is_integer() const { return kind() == Token::kInt || kind() == Token::kUint; }
  bool is_number() const { return is_integer() || kind() == Token::kFloat; }
  const std::string& str() const { return (*t_)[at_].text; }
  double number() const {
    const Token& t = (*t_)[at_];
    return t.kind == Token::kInt ? static_cast<double>(t.i)
           : t.kind == Token::kUint ? static_cast<double>(t.u)
                                    : t.d;
  }
  // The integer, with `*in_range` telling whether it lies in [lo, hi].
  std::int64_t integer(std::int64_t lo, std::int64_t hi, bool* in_range) const {
    const Token& t = (*t_)[at_];
    if (t.kind == Token::kUint) {
      *in_range = t.u <= static_cast<std::uint64_t>(hi);
      return *in_range ? static_cast<std::int64_t>(t.u) : 0;
    }
    *in_range = t.i >= lo && t.i <= hi;
    return t.i;
  }
  // The number as the input wrote it, for messages.
  std::string shown() const {
    const Token& t = (*t_)[at_];
    return t.kind == Token::kUint ? std::to_string(t.u) : std::to_string(t.i);
  }
  // Members of an object: `member(key, value)` for each, in document order.
  template <typename Member>
  void ForMembers(Member member) const {
    for (std::size_t k = at_ + 1; (*t_)[k].kind != Token::kEnd;) {
      const Value v(*t_, k + 1);
      member((*t_)[k].text, v);
      k = v.next();
    }
  }
  // Elements of an array.
  template <typename Element>
  void ForElements(Element element) const {
    std::size_t index = 0;
    for (std::size_t k = at_ + 1; (*t_)[k].kind != Token::kEnd;) {
      const Value v(*t_, k);
      element(index++, v);
      k = v.next();
    }
  }
  std::size_t size() const {
    std::size_t n = 0;
    if (is_object()) ForMembers([&](const std::string&, const Value&) { ++n; });
    if (is_array()) ForElements([&](std::size_t, const Value&) { ++n; });
    return n;
  }
  // The member `key` of an object, or nullptr-like absence.
  bool Find(const char* key, std::size_t* at) const {
    bool found = false;
    if (!is_object()) return false;
    ForMembers([&](const std::string& k, const Value& v) {
      if (!found && k == key) {
        found = true;
        *at = v.at_;
      }
    });
    return found;
  }
  Value At(std::size_t at) const { return Value(*t_, at); }

 private:
  std::size_t next() const {
    const Token& t = (*t_)[at_];
    return (t.kind == Token::kObject || t.kind == Token::kArray) ? t.end + 1 : at_ + 1;
  }
  const std::vector<Token>* t_;
  std::size_t at_;
};

// ----------------------------------------------------------- field readers

// Reads the fields of one element, reporting each problem under `where`.
class Fields {
 public:
  Fields(Problems& problems, std::string where,
         TextEncoding encoding = TextEncoding::kCp1251)
      : problems_(problems), where_(std::move(where)), encoding_(encoding) {}

  void Problem(const std::string& field, const std::string& what) {
    problems_.Add(where_ + (field.empty() ? "" : ": " + field) + ": " + what);
  }

  // A text: a JSON string whose characters all have bytes in the encoding,
  // without U+0000, and no longer than a command can pass; or the lossless
  // form {"hex": ...} of any bytes but 00, of any length.
  bool Text(const Value& v, const std::string& field, std::string* out) {
    out->clear();
    if (v.is_object()) return HexText(v, field, out);
    if (!v.is_string()) {
      Problem(field, "must be a string");
      return false;
    }
    std::size_t at = 0;
    char32_t cp = 0;
    if (!Utf8ToBytes(encoding_, v.str(), out, &at, &cp)) {
      if (cp == kNoCodePoint) {
        Problem(field, "is no well-formed UTF-8 at byte " + std::to_string(at));
        return false;
      }
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      Problem(field, "the character " + std::string(hex) + " at byte " + std::to_string(at) +
                         " has no Windows-1251 byte");
      return false;
    }
    if (out->find('\0') != std::string::npos) {
      Problem(field, "holds U+0000, which ends a text in the file");
      return false;
    }
    if (out->size() > kMaxCommandText) {
      Problem(field, "is " + std::to_string(out->size()) + " bytes long in " +
                         (encoding_ == TextEncoding::kCp1251 ? "Windows-1251" : "UTF-8") +
                         "; commands pass at most " + std::to_string(kMaxCommandText) +
                         " (the form {\"hex\": ...} carries any length)");
      return false;
    }
    return true;
  }

  // The bytes of the lossless form {"hex": "..."}, none of them 00.
  bool HexText(const Value& v, const std::string& field, std::string* out) {
    if (!HexBytes(v, field, out)) return false;
    if (out->find('\0') != std::string::npos) {
      Problem(field, "hex: holds the byte 00, which ends a text in the file");
      return false;
    }
    return true;
  }

  // The bytes of the lossless form {"hex": "..."}, any of them.
  bool HexBytes(const Value& v, const std::string& field, std::string* out) {
    std::size_t at = 0;
    if (v.size() != 1 || !v.Find(kHexMember, &at)) {
      Problem(field, "an object text holds exactly one member, \"hex\"");
      return false;
    }
    const Value hex = v.At(at);
    if (!hex.is_string() || !ParseHex(hex.str(), out)) {
      Problem(field, "hex: must be a string of hex digits, two a byte");
      return false;
    }
    return true;
  }

  // An integer from `lo` to `hi`.
  bool Int(const Value& v, const std::string& field, std::int64_t lo, std::int64_t hi,
           std::int64_t* out) {
    if (!v.is_integer()) {
      Problem(field, "must be an integer");
      return false;
    }
    bool in_range = false;
    *out = v.integer(lo, hi, &in_range);
    if (!in_range) {
      Problem(field, v.shown() + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
      return false;
    }
    return true;
  }
  bool Int32(const Value& v, const std::string& field, std::int32_t* out) {
    std::int64_t x = 0;
    if (!Int(v, field, INT32_MIN, INT32_MAX, &x)) return false;
    *out = static_cast<std::int32_t>(x);
    return true;
  }

  // An object of slot keys to values from `lo` to `hi`; absent slots keep 0.
  template <typename T>
  void Slots(const Value& v, const std::string& field, const SlotKeys& keys, std::int64_t lo,
             std::int64_t hi, T* values) {
    if (!v.is_object()) {
      Problem(field, "must be an object");
      return;
    }
    std::array<bool, SlotKeys::kMaxSlots> seen{};
    std::size_t previous = static_cast<std::size_t>(-1);
    v.ForMembers([&](const std::string& key, const Value& value) {
      const std::size_t s = keys.Find(key, previous);
      auto name = [&] { return field + "." + DisplayUtf8(key); };
      if (s == keys.slots()) {
        // `nicksys names` lists gpriv's names under priv, whose table it shares.
        const std::string table = field == "gpriv" ? "priv" : field;
        Problem(name(), (field == "stats" ? std::string("unknown statistic")
                                          : std::string("unknown slot name")) +
                            " (nicksys names " + table + " lists them)");
        return;
      }
      if (seen[s]) {
        Problem(name(), "names a slot given already");
        return;
      }
      seen[s] = true;
      previous = s;
      std::int64_t x = 0;
      if (Int(value, name(), lo, hi, &x)) values[s] = static_cast<T>(x);
    });
  }

  // Members of `object`: `field(k, value)` for each of the `known` names k,
  // a problem for any other name and for a name given twice.
  template <std::size_t N, typename Field>
  void Members(const Value& object, const char* const (&known)[N], Field field) {
    bool seen[N] = {};
    object.ForMembers([&](const std::string& key, const Value& value) {
      std::size_t k = 0;
      while (k < N && key != known[k]) ++k;
      if (k == N) {
        Problem(DisplayUtf8(key), "unknown field");
      } else if (seen[k]) {
        Problem(key, "given twice");
      } else {
        seen[k] = true;
        field(k, value);
      }
    });
  }

 private:
  Problems& problems_;
  std::string where_;
  TextEncoding encoding_;  // of the texts' bytes
};

// `record 5 "Bob"`: the element's kind, its index and its name if it has one.
std::string Label(const char* kind, std::size_t index, const Value& element) {
  std::string label = std::string(kind) + " " + std::to_string(index);
  std::size_t at = 0;
  if (element.Find("name", &at) && element.At(at).is_string()) {
    label += " " + QuotedUtf8(element.At(at).str());
  }
  return label;
}

// ------------------------------------------------------------- the elements

constexpr const char* kRecordFields[] = {
    "name",    "title",     "titletv", "ugroup",      "address", "pass",
    "info",    "notes",     "email",   "unick",       "eaddress", "regtime",
    "identtime", "unidenttime", "stats", "set",       "lockset", "priv"};
constexpr std::size_t kFirstRecordText = 1;   // title ... unick follow the name
constexpr std::size_t kEaddressField = 10;
constexpr std::size_t kFirstTimeField = 11;
constexpr std::size_t kStatsField = 14;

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
      std::size_t at = 0;
      if (entry.size() == 1 && entry.Find(kHexMember, &at)) {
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
      if (entry.size() != 1 || !entry.Find("text", &at)) {
        f.Problem(field, "an object entry holds exactly one member, \"text\" or \"hex\"");
        return;
      }
      text = entry.At(at);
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

void AddRecord(const Value& rec, std::size_t index, Image& img, Problems& problems) {
  static const SlotKeys set_keys(kSetSlots, SetKey);
  static const SlotKeys lockset_keys(kLocksetSlots, LocksetKey);
  static const SlotKeys priv_keys(kPrivSlots, PrivKey);
  Fields f(problems, Label("record", index, rec), img.encoding);
  std::string name;
  std::string text[kRecordTextCount];
  std::string eaddr(1, '\0');
  std::int32_t times[kTimeCount] = {};
  std::int32_t stats[kNumStats] = {};
  std::uint8_t set[kSetSlots] = {};
  std::uint8_t lockset[kLocksetSlots] = {};
  std::uint8_t priv[kPrivSlots] = {};
  std::size_t unused = 0;
  bool name_read = false;
  if (!rec.is_object()) {
    f.Problem("", "must be an object");
  } else {
    if (!rec.Find("name", &unused)) f.Problem("name", "missing");
    f.Members(rec, kRecordFields, [&](std::size_t k, const Value& v) {
      const char* key = kRecordFields[k];
      if (k == 0) {
        name_read = f.Text(v, key, &name);
      } else if (k < kEaddressField) {
        f.Text(v, key, &text[k - kFirstRecordText]);
      } else if (k == kEaddressField) {
        ReadEaddress(f, v, &eaddr);
      } else if (k < kStatsField) {
        f.Int32(v, key, &times[k - kFirstTimeField]);
      } else if (k == kStatsField) {
        f.Slots(v, key, StatKeys(), INT32_MIN, INT32_MAX, stats);
      } else if (k == kStatsField + 1) {
        f.Slots(v, key, set_keys, 0, 255, set);
      } else if (k == kStatsField + 2) {
        f.Slots(v, key, lockset_keys, 0, 255, lockset);
      } else {
        f.Slots(v, key, priv_keys, 0, 255, priv);
      }
    });
  }
  // Every record takes its place, so that later messages count alike.
  img.names.PushBack(std::string_view(name.c_str(), name.size() + 1));
  img.unread_names.push_back(!name_read);
  for (std::size_t k = 0; k < kRecordTextCount; ++k) {
    img.text[k] += text[k];
    img.text[k].push_back('\0');
  }
  img.eaddr += eaddr;
  for (std::size_t k = 0; k < kTimeCount; ++k) img.times[k].push_back(times[k]);
  for (std::size_t s = 0; s < kNumStats; ++s) img.stats[s].push_back(stats[s]);
  for (std::size_t s = 0; s < kSetSlots; ++s) img.set[s].push_back(set[s]);
  for (std::size_t s = 0; s < kLocksetSlots; ++s) img.lockset[s].push_back(lockset[s]);
  for (std::size_t s = 0; s < kPrivSlots; ++s) img.priv[s].push_back(priv[s]);
}

constexpr const char* kGroupFields[] = {"name", "title", "titletv", "info", "gset", "gpriv"};

void AddGroup(const Value& grp, std::size_t index, Image& img, Problems& problems) {
  static const SlotKeys gset_keys(kGsetSlots, GsetKey);
  static const SlotKeys gpriv_keys(kGprivSlots, PrivKey);
  Fields f(problems, Label("group", index, grp), img.encoding);
  std::string name;
  std::string text[kGroupTextCount];
  std::uint8_t gset[kGsetSlots] = {};
  std::uint8_t gpriv[kGprivSlots] = {};
  std::size_t unused = 0;
  bool name_read = false;
  if (!grp.is_object()) {
    f.Problem("", "must be an object");
  } else {
    if (!grp.Find("name", &unused)) f.Problem("name", "missing");
    f.Members(grp, kGroupFields, [&](std::size_t k, const Value& v) {
      if (k == 0) {
        name_read = f.Text(v, "name", &name);
      } else if (k <= kGroupTextCount) {
        f.Text(v, kGroupFields[k], &text[k - 1]);
      } else if (k == 4) {
        f.Slots(v, "gset", gset_keys, 0, 255, gset);
      } else {
        f.Slots(v, "gpriv", gpriv_keys, 0, 255, gpriv);
      }
    });
  }
  img.group_names.PushBack(std::string_view(name.c_str(), name.size() + 1));
  img.unread_group_names.push_back(!name_read);
  for (std::size_t k = 0; k < kGroupTextCount; ++k) {
    img.gtext[k] += text[k];
    img.gtext[k].push_back('\0');
  }
  for (std::size_t s = 0; s < kGsetSlots; ++s) img.gset[s].push_back(gset[s]);
  for (std::size_t s = 0; s < kGprivSlots; ++s) img.gpriv[s].push_back(gpriv[s]);
}

constexpr const char* kRankFields[] = {"name", "value"};

void AddRankPosition(const Value& pos, std::size_t index, Image& img, Problems& problems) {
  Fields f(problems, Label("ranking position", index, pos), img.encoding);
  std::string name;
  std::string shown;
  std::uint32_t value = 0;  // the float's bits
  std::size_t at = 0;
  if (!pos.is_object()) {
    f.Problem("", "must be an object");
  } else {
    if (!pos.Find("name", &at)) f.Problem("name", "missing");
    if (!pos.Find("value", &at)) f.Problem("value", "missing");
    f.Members(pos, kRankFields, [&](std::size_t k, const Value& v) {
      if (k == 0) {
        if (f.Text(v, "name", &name)) shown = v.is_string() ? QuotedUtf8(v.str()) : QuotedText(name);
      } else if (v.is_number()) {
        value = std::bit_cast<std::uint32_t>(static_cast<float>(v.number()));
      } else if (!v.is_string() || !ParseRankValueBits(v.str(), &value)) {
        f.Problem("value", "must be a number, or \"0x\" and the eight hex digits of a float");
      }
    });
  }
  img.rank_names += name;
  img.rank_names.push_back('\0');
  img.rank_display.push_back(shown);
  img.rank_values.push_back(value);
}

// ------------------------------------------------------------ the document

// SAX events of the whole document become tokens, a member of the document
// or an element of "records", "groups" or "ranking" at a time; each is read
// as soon as it is complete and its tokens are dropped, so memory stays that
// of one element, whatever the number of records.
class DocumentReader {
 public:
  using Sink = void (*)(const Value&, std::size_t, Image&, Problems&);

  DocumentReader(Image& img, Problems& problems, std::istream* in, std::uint64_t size)
      : img_(img), problems_(problems), in_(in), progress_("import", size) {}

  // nlohmann::json's SAX interface.
  bool null() { return Scalar(Token::kNull); }
  bool boolean(bool) { return Scalar(Token::kBool); }
  bool number_integer(json::number_integer_t v) {
    Token& t = Push(Token::kInt);
    t.i = v;
    return Done();
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Token& t = Push(Token::kUint);
    t.u = v;
    return Done();
  }
  bool number_float(json::number_float_t v, const std::string&) {
    Token& t = Push(Token::kFloat);
    t.d = v;
    return Done();
  }
  bool string(std::string& s) {
    Push(Token::kString).text.swap(s);
    return Done();
  }
  bool binary(json::binary_t&) { return Scalar(Token::kNull); }
  bool start_object(std::size_t) { return Open(Token::kObject); }
  bool start_array(std::size_t) { return Open(Token::kArray); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& k) {
    if (depth_ == 1) {
      top_key_ = k;
      if (!top_keys_.insert(k).second) problems_.Add("document: " + DisplayUtf8(k) + ": given twice");
      return true;
    }
    Push(Token::kKey).text.swap(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    std::string what = e.what();
    const std::size_t bracket = what.find("] ");
    if (bracket != std::string::npos) what.erase(0, bracket + 2);
    // The parser quotes the token it was reading ("; last read: '...'",
    // perhaps then "; expected ..."), which can be a string of any length
    // and bytes: its start and length are enough.
    // The token may hold anything, "'; expected " too: its end is found
    // from the message's end, which is the closing quote or the quote and
    // one of the parser's fixed "; expected" names.
    static constexpr std::string_view kExpected[] = {
        "<uninitialized>", "true literal", "false literal", "null literal",
        "string literal", "number literal", "'['", "'{'", "']'", "'}'", "':'", "','",
        "<parse error>", "end of input", "'[', '{', or a literal", "unknown token"};
    const std::string last_read = "; last read: '";
    const std::size_t token = what.find(last_read);
    if (token != std::string::npos) {
      const std::size_t from = token + last_read.size();
      std::size_t end = what.size();  // no quote found: all of it is shown escaped
      if (what.size() > from && what.back() == '\'') end = what.size() - 1;
      for (std::string_view name : kExpected) {
        const std::string suffix = "'; expected " + std::string(name);
        if (what.size() >= from + suffix.size() &&
            what.compare(what.size() - suffix.size(), suffix.size(), suffix) == 0) {
          end = what.size() - suffix.size();
          break;
        }
      }
      what = what.substr(0, from) + DisplayUtf8(std::string_view(what).substr(from, end - from)) +
             what.substr(end);
    }
    // The parser counts the offending byte as read: its offset is one less.
    const std::size_t at = position > 0 ? position - 1 : 0;
    problems_.Add("malformed JSON at byte " + std::to_string(at) + ": " + what);
    return false;
  }

  // The document's own members: format, version and sort type.
  void ReadHeader() {
    Fields f(problems_, "document");
    if (format_ != kExportFormatName) {
      problems_.Add(std::string("not a database export: \"format\" is not \"") +
                    kExportFormatName + "\"");
      return;
    }
    if (version_ != kExportVersion) {
      f.Problem("version", "this program reads version " + std::to_string(kExportVersion));
    }
  }

 private:
  Token& Push(Token::Kind kind) {
    if (used_ == tokens_.size()) tokens_.emplace_back();
    Token& t = tokens_[used_++];
    t.kind = kind;
    t.text.clear();
    return t;
  }
  bool Scalar(Token::Kind kind) {
    Push(kind);
    return Done();
  }
  bool Open(Token::Kind kind) {
    if (depth_ == 0) {
      ++depth_;
      if (kind == Token::kObject) return true;
      problems_.Add("not a database export: the document is no JSON object");
      return false;
    }
    if (depth_ == 1 && kind == Token::kArray) {
      for (const auto& [key, sink] : kStreamed) {
        if (top_key_ == key) {
          sink_ = sink;
          kind_ = key;
          ++depth_;
          return true;
        }
      }
    }
    open_.push_back(used_);
    Push(kind);
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    if (depth_ == 0) return true;  // the document's object
    if (open_.empty()) {           // the end of a streamed array
      sink_ = nullptr;
      return true;
    }
    tokens_[open_.back()].end = used_;
    open_.pop_back();
    Push(Token::kEnd);
    return Done();
  }
  // After each value: a whole element or member is read and dropped.
  bool Done() {
    if (depth_ == 0) {
      problems_.Add("not a database export: the document is no JSON object");
      return false;
    }
    if (!open_.empty()) return true;
    const Value v(tokens_, 0);
    if (sink_ != nullptr) {
      std::size_t& n = counts_[kind_];
      const std::size_t index = n++;
      sink_(v, index, img_, problems_);
      if (in_ != nullptr && index % 1024 == 0) {
        const std::streamoff at = in_->tellg();
        if (at >= 0) progress_.Update(static_cast<std::uint64_t>(at));
      }
    } else {
      Member(v);
    }
    used_ = 0;
    return true;
  }
  void Member(const Value& v) {
    Fields f(problems_, "document");
    if (top_key_ == "records" || top_key_ == "groups" || top_key_ == "ranking") {
      f.Problem(top_key_, "must be an array");
    } else if (top_key_ == "format") {
      if (v.is_string()) format_ = v.str();
    } else if (top_key_ == "version") {
      bool in_range = false;
      if (v.is_integer()) version_ = static_cast<int>(v.integer(0, 1000, &in_range));
      if (!in_range) version_ = -1;
    } else if (top_key_ == "sort_type") {
      f.Int32(v, "sort_type", &img_.sort_type);
    } else {
      f.Problem(DisplayUtf8(top_key_), "unknown member");
    }
  }

  static constexpr std::pair<const char*, Sink> kStreamed[] = {
      {"records", AddRecord}, {"groups", AddGroup}, {"ranking", AddRankPosition}};

  Image& img_;
  Problems& problems_;
  std::istream* in_;
  Progress progress_;
  int depth_ = 0;                        // containers open
  std::string top_key_;                  // the member of the document being read
  std::set<std::string> top_keys_;       // the members seen so far
  Sink sink_ = nullptr;                  // while inside a streamed array
  const char* kind_ = nullptr;           // its member name
  std::vector<Token> tokens_;            // the element being read; reused
  std::size_t used_ = 0;                 // tokens of it so far
  std::vector<std::size_t> open_;        // its open containers' tokens
  std::map<std::string, std::size_t> counts_;
  std::string format_;
  int version_ = -1;
};

// The checks that loading makes: unique names, and a ranking that holds
// every record's name once, byte for byte.
void CheckKeys(Image& img, Problems& problems) {
  std::vector<ImageProblem> found;
  ImageProblem unused;
  // A problem for each duplicate in `found`: `kind` p.entry has the name of p.other.
  auto report_duplicates = [&](const char* kind, const TextColumn& names,
                               const std::vector<bool>& unread) {
    const std::string label = std::string(kind) + " ";
    for (const ImageProblem& p : found) {
      if (unread[p.entry] || unread[p.other]) continue;
      problems.Add(label + std::to_string(p.entry) + " " + QuotedText(names.Text(p.entry)) +
                   ": name: the name of " + label + std::to_string(p.other) + " " +
                   QuotedText(names.Text(p.other)) +
                   " (names are unique regardless of ASCII letter case)");
    }
  };
  NameIndex records;
  records.Rebuild(img.names);
  FindDuplicateNames(img.names, records, ImageSection::kNames, &unused, &found);
  report_duplicates("record", img.names, img.unread_names);
  found.clear();
  NameIndex groups;
  groups.Rebuild(img.group_names);
  FindDuplicateNames(img.group_names, groups, ImageSection::kGroupNames, &unused, &found);
  report_duplicates("group", img.group_names, img.unread_group_names);
  const std::uint32_t r = img.records();
  const std::size_t positions = img.rank_values.size();
  if (img.sort_type == 0 || r == 0) {
    if (positions > 0) {
      problems.Add("ranking: " + std::to_string(positions) + " positions, but " +
                   (r == 0 ? "there are no records" : "sort_type 0 keeps no ranking"));
    }
    return;
  }
  if (positions != r) {
    problems.Add("ranking: " + std::to_string(positions) + " positions for " +
                 std::to_string(r) + " records; sort_type " + std::to_string(img.sort_type) +
                 " needs one for each record");
    return;
  }
  found.clear();
  std::vector<std::uint32_t> rank_record, rank_pos;
  MapRanking(img.rank_names, r, 0, img.names, records, &rank_record, &rank_pos, &unused,
             &found);
  for (const ImageProblem& p : found) {
    const std::string where = "ranking position " + std::to_string(p.entry) + " " +
                              (p.fault == ImageFault::kRankMissing || img.rank_display[p.entry].empty()
                                   ? std::string("\"\"")
                                   : img.rank_display[p.entry]);
    switch (p.fault) {
      case ImageFault::kRankUnknown:
        problems.Add(where + ": name: no record has this name");
        break;
      case ImageFault::kRankCase:
        problems.Add(where + ": name: record " + std::to_string(p.other) + " is " +
                     QuotedText(img.names.Text(p.other)) +
                     "; the ranking holds exact copies of the names");
        break;
      case ImageFault::kRankTwice:
        problems.Add(where + ": name: ranked already at position " + std::to_string(p.other));
        break;
      default:
        problems.Add("record " + std::to_string(p.entry) + " " +
                     QuotedText(img.names.Text(p.entry)) + " is at no ranking position");
        break;
    }
  }
}

}  // namespace

int RunImport(const ImportOptions& options, std::ostream& err) {
  Image img;
  if (!EncodingOrReport(options.encoding, "import", &img.encoding, err)) return kExitBadInput;
  Problems problems(err, "nicksys import: " + options.json + ": ");
  Output out;
  std::string error;
  if (options.out.empty() || options.out == "-") {
    err << "nicksys import: --out names the database file to write\n";
    return kExitBadInput;
  }
  if (!out.Open(options.out, options.force, &error)) {
    err << "nicksys import: " << error << "\n";
    return kExitIo;
  }
  std::ifstream file;
  std::istream* in = &std::cin;
  std::uint64_t size = 0;
  if (options.json == "-") {
    SetBinaryStdin();
  } else {
    const std::string native = NativePath(options.json);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(native, ec)) {
      err << "nicksys import: " << options.json << ": no such file\n";
      return kExitIo;
    }
    size = std::filesystem::file_size(native, ec);
    file.open(native, std::ios::binary);
    if (!file) {
      err << "nicksys import: " << options.json << ": cannot be read\n";
      return kExitIo;
    }
    in = &file;
  }
  {
    DocumentReader doc(img, problems, options.json == "-" ? nullptr : in, size);
    const bool parsed = json::sax_parse(*in, &doc);
    if (!parsed) {
      problems.Summary();
      return kExitBadInput;
    }
    doc.ReadHeader();
  }
  CheckKeys(img, problems);
  const std::uint64_t image_size = img.Size();
  if (image_size > 0xFFFFFFFFu) {
    problems.Add("the database would take " + std::to_string(image_size) +
                 " bytes; its file holds at most 4 GiB");
  }
  if (problems.count() > 0) {
    problems.Summary();
    return kExitBadInput;
  }
  img.WriteTo(out);
  if (!out.Commit(&error)) {
    err << "nicksys import: " << error << "\n";
    return kExitIo;
  }
  return kExitOk;
}
