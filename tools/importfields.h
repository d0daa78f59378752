// The field readers of import: the problems it reports, the keys of slot
// banks, and the readers of texts, integers and slot objects, each
// reporting what is wrong by element and field.
#ifndef NICKSYS_TOOLS_IMPORTFIELDS_H_
#define NICKSYS_TOOLS_IMPORTFIELDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "nicksys/statvalue.h"
#include "tools/cp1251.h"
#include "tools/jsonreader.h"
#include "util/keyedhash.h"

// The problems of one import: the first 100 are shown, each on a line
// after `prefix`, and then how many there were.
class Problems {
 public:
  static constexpr std::size_t kMaxShown = 100;

  Problems(std::ostream& err, std::string prefix) : err_(err), prefix_(std::move(prefix)) {}

  void Add(const std::string& line);
  std::size_t count() const { return count_; }
  // "... and N more problems" past the shown ones, then "N problem(s);
  // nothing written".
  void Summary();

 private:
  std::ostream& err_;
  std::string prefix_;
  std::size_t count_ = 0;
};

// Keys of a slot bank, ASCII letters folded: the table's names and the
// decimal number of every slot.
class SlotKeys {
 public:
  static constexpr std::size_t kMaxSlots = kNumStats;  // the largest bank

  SlotKeys(std::size_t slots, std::string (*name)(std::size_t));
  // The slot of `key`, or slots() when it names none. An export lists the
  // slots in order under their own names, so the slot after `previous` is
  // tried first.
  std::size_t Find(const std::string& key, std::size_t previous) const;
  std::size_t slots() const { return slots_; }

 private:
  std::size_t slots_;
  std::vector<std::string> names_;
  KeyedTextMap<std::size_t> map_;
};

// Reads the fields of one element, reporting each problem under `where`,
// or under the element's label (see Label), made at the first problem.
class Fields {
 public:
  Fields(Problems& problems, std::string where, TextEncoding encoding = TextEncoding::kCp1251)
      : problems_(problems), where_(std::move(where)), encoding_(encoding) {}
  // REQUIRES: `element` outlives this.
  Fields(Problems& problems, const char* kind, std::size_t index, const Value& element,
         TextEncoding encoding)
      : problems_(problems), kind_(kind), index_(index), element_(&element), encoding_(encoding) {}

  void Problem(const std::string& field, const std::string& what);

  // A text: a JSON string whose characters all have bytes in the encoding,
  // without U+0000, and no longer than a command can pass; or the lossless
  // form {"hex": ...} of any bytes but 00, of any length.
  bool Text(const Value& v, const std::string& field, std::string* out);
  // The bytes of the lossless form {"hex": "..."}, none of them 00.
  bool HexText(const Value& v, const std::string& field, std::string* out);
  // The bytes of the lossless form {"hex": "..."}, any of them.
  bool HexBytes(const Value& v, const std::string& field, std::string* out);

  // An integer from `lo` to `hi`.
  bool Int(const Value& v, const std::string& field, std::int64_t lo, std::int64_t hi,
           std::int64_t* out);
  bool Int32(const Value& v, const std::string& field, std::int32_t* out);

  // An object of slot keys to values from `lo` to `hi`; absent slots keep
  // their values.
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
      if (s == keys.slots()) {
        UnknownSlot(field, key);
        return;
      }
      if (seen[s]) {
        Problem(field + "." + DisplayKey(key), "names a slot given already");
        return;
      }
      seen[s] = true;
      previous = s;
      std::int64_t x = 0;
      if (Int(value, field + "." + DisplayKey(key), lo, hi, &x)) values[s] = static_cast<T>(x);
    });
  }

  // Members of `object`: `field(k, value)` for each of the `known` names
  // k, a problem for any other name and for a name given twice, and
  // "missing" for each of the first `required` names that is absent.
  template <std::size_t N, typename Field>
  void Members(const Value& object, const char* const (&known)[N], std::size_t required,
               Field field) {
    bool seen[N] = {};
    object.ForMembers([&](const std::string& key, const Value& value) {
      std::size_t k = 0;
      while (k < N && key != known[k]) ++k;
      if (k == N) {
        Problem(DisplayKey(key), "unknown field");
      } else if (seen[k]) {
        Problem(key, "given twice");
      } else {
        seen[k] = true;
        field(k, value);
      }
    });
    for (std::size_t k = 0; k < required && k < N; ++k) {
      if (!seen[k]) Problem(known[k], "missing");
    }
  }

 private:
  static std::string DisplayKey(const std::string& key);
  void UnknownSlot(const std::string& field, const std::string& key);

  Problems& problems_;
  std::string where_;
  const char* kind_ = nullptr;      // with index_ and element_: the label, when where_ is unmade
  std::size_t index_ = 0;
  const Value* element_ = nullptr;
  TextEncoding encoding_;  // of the texts' bytes
};

// `record 5 "Bob"`: the element's kind, its index and its name if it has
// one as a string.
std::string Label(const char* kind, std::size_t index, const Value& element);

#endif  // NICKSYS_TOOLS_IMPORTFIELDS_H_
