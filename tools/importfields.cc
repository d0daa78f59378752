// The field readers of import.
#include "tools/importfields.h"

#include <cinttypes>
#include <cstdio>

#include "tools/exchange.h"
#include "tools/report.h"
#include "util/asciifold.h"

// ---------------------------------------------------------------- problems

void Problems::Add(const std::string& line) {
  // Problems past kMaxShown are still counted, so that Summary can say how many were held back.
  if (count_ < kMaxShown) err_ << prefix_ << line << "\n";
  ++count_;
}

void Problems::Summary() {
  if (count_ > kMaxShown) {
    err_ << prefix_ << "... and " << count_ - kMaxShown << " more problems\n";
  }
  // Printed whatever the count, so a call without any problem would still say "nothing written".
  err_ << prefix_ << count_ << (count_ == 1 ? " problem" : " problems") << "; nothing written\n";
}

// --------------------------------------------------------------- slot keys

SlotKeys::SlotKeys(std::size_t slots, std::string (*name)(std::size_t)) : slots_(slots) {
  for (std::size_t s = 0; s < slots; ++s) {
    names_.push_back(name(s));
    // Each slot answers to its name and to its decimal number, so slot 3 is also found as "3".
    map_.emplace(name(s), s);
    map_.emplace(std::to_string(s), s);
  }
}

std::size_t SlotKeys::Find(const std::string& key, std::size_t previous) const {
  // Keys that come in slot order are matched here without a map lookup. The sum is unsigned, so
  // the largest std::size_t as previous wraps to 0 and tries slot 0 first.
  const std::size_t next = previous + 1;
  if (next < slots_ && key == names_[next]) return next;
  const auto it = map_.find(key);
  // slots_, one past the last slot, means not found.
  return it == map_.end() ? slots_ : it->second;
}

// ------------------------------------------------------------------ fields

void Fields::Problem(const std::string& field, const std::string& what) {
  // The label is built at an element's first problem and kept in where_ for later ones, so
  // elements without problems cost nothing. The element must stay alive until then.
  if (element_ != nullptr) {
    where_ = Label(kind_, index_, *element_);
    element_ = nullptr;
  }
  problems_.Add(where_ + (field.empty() ? "" : ": " + field) + ": " + what);
}

std::string Fields::DisplayKey(const std::string& key) { return DisplayUtf8(key); }

void Fields::UnknownSlot(const std::string& field, const std::string& key) {
  // `nicksys names` lists gpriv's names under priv, whose table it shares.
  const std::string table = field == "gpriv" ? "priv" : field;
  Problem(field + "." + DisplayKey(key),
          (field == "stats" ? std::string("unknown statistic") : std::string("unknown slot name")) +
              " (nicksys names " + table + " lists them)");
}

bool Fields::Text(const Value& v, const std::string& field, std::string* out) {
  out->clear();
  // The hex form skips both the conversion and the length limit below.
  if (v.is_object()) return HexText(v, field, out);
  if (!v.is_string()) {
    Problem(field, "must be a string");
    return false;
  }
  std::size_t at = 0;
  char32_t cp = 0;
  if (!Utf8ToBytes(encoding_, v.str(), out, &at, &cp)) {
    // kNoCodePoint marks malformed input; otherwise cp is a character that the encoding cannot
    // hold.
    if (cp == kNoCodePoint) {
      Problem(field, "is no well-formed UTF-8 at byte " + std::to_string(at));
      return false;
    }
    char hex[16];
    // At least four digits, more when needed: U+0416, but U+1F600.
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
    Problem(field, "the character " + std::string(hex) + " at byte " + std::to_string(at) +
                       " has no Windows-1251 byte");
    return false;
  }
  // Texts are read from the file up to their first NUL, so the rest of this one would be lost.
  if (out->find('\0') != std::string::npos) {
    Problem(field, "holds U+0000, which ends a text in the file");
    return false;
  }
  // Measured after conversion: 300 Cyrillic letters are 300 bytes in Windows-1251 and pass, but
  // 600 in UTF-8 and do not.
  if (out->size() > kMaxCommandText) {
    Problem(field, "is " + std::to_string(out->size()) + " bytes long in " +
                       (encoding_ == TextEncoding::kCp1251 ? "Windows-1251" : "UTF-8") + "; commands pass at most " +
                       std::to_string(kMaxCommandText) +
                       " (the form {\"hex\": ...} carries any length)");
    return false;
  }
  return true;
}

bool Fields::HexText(const Value& v, const std::string& field, std::string* out) {
  if (!HexBytes(v, field, out)) return false;
  if (out->find('\0') != std::string::npos) {
    Problem(field, "hex: holds the byte 00, which ends a text in the file");
    return false;
  }
  return true;
}

bool Fields::HexBytes(const Value& v, const std::string& field, std::string* out) {
  Value hex = v;
  // The size test also refuses an object that has other members beside "hex".
  if (v.size() != 1 || !v.Find(kHexMember, &hex)) {
    Problem(field, "an object text holds exactly one member, \"hex\"");
    return false;
  }
  // An empty string passes and gives no bytes.
  if (!hex.is_string() || !ParseHex(hex.str(), out)) {
    Problem(field, "hex: must be a string of hex digits, two a byte");
    return false;
  }
  return true;
}

bool Fields::Int(const Value& v, const std::string& field, std::int64_t lo, std::int64_t hi,
                 std::int64_t* out) {
  if (!v.is_integer()) {
    Problem(field, "must be an integer");
    return false;
  }
  // *out is assigned before the range is known, so callers may use it only when the result is
  // true.
  bool in_range = false;
  *out = v.integer(lo, hi, &in_range);
  if (!in_range) {
    Problem(field, v.shown() + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    return false;
  }
  return true;
}

bool Fields::Int32(const Value& v, const std::string& field, std::int32_t* out) {
  std::int64_t x = 0;
  // The range check comes before the cast, so narrowing loses nothing; on failure *out keeps its
  // old value.
  if (!Int(v, field, INT32_MIN, INT32_MAX, &x)) return false;
  *out = static_cast<std::int32_t>(x);
  return true;
}

std::string Label(const char* kind, std::size_t index, const Value& element) {
  std::string label = std::string(kind) + " " + std::to_string(index);
  Value name = element;
  // An element with a missing or non-string name is labelled by kind and index alone, so a label
  // can be made for a faulty element too.
  if (element.Find("name", &name) && name.is_string()) label += " " + QuotedUtf8(name.str());
  return label;
}
