// A JSON document read as a stream: each member of its top-level object,
// and each element of the arrays named as streamed, becomes a short list
// of tokens that is handed on and dropped, so memory stays that of one
// element whatever the document's size. A string or an element longer
// than the limits allow is refused as soon as it is seen.
#ifndef NICKSYS_TOOLS_JSONREADER_H_
#define NICKSYS_TOOLS_JSONREADER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

// One value of an element: a container's token knows where its end is, so
// a value is skipped in one step.
struct Token {
  enum Kind : std::uint8_t { kObject, kArray, kEnd, kKey, kString, kInt, kUint, kFloat, kBool, kNull };
  Kind kind = kNull;
  std::string text;      // of a key or a string
  std::int64_t i = 0;    // kInt
  std::uint64_t u = 0;   // kUint
  double d = 0;          // kFloat
  std::size_t end = 0;   // kObject, kArray: the index of its kEnd
};

// A value among the tokens: the token at `at` and, for a container,
// everything up to its end. Valid while the tokens are, that is during the
// call that hands it on.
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
  double number() const;
  // The integer, with `*in_range` telling whether it lies in [lo, hi].
  std::int64_t integer(std::int64_t lo, std::int64_t hi, bool* in_range) const;
  // The integer as the input wrote it, for messages.
  std::string shown() const;

  // Members of an object: `member(key, value)` for each, in document order.
  template <typename Member>
  void ForMembers(Member member) const {
    for (std::size_t k = at_ + 1; (*t_)[k].kind != Token::kEnd;) {
      const Value v(*t_, k + 1);
      member((*t_)[k].text, v);
      k = v.next();
    }
  }
  // Elements of an array: `element(index, value)` for each.
  template <typename Element>
  void ForElements(Element element) const {
    std::size_t index = 0;
    for (std::size_t k = at_ + 1; (*t_)[k].kind != Token::kEnd;) {
      const Value v(*t_, k);
      element(index++, v);
      k = v.next();
    }
  }
  // Members of an object or elements of an array; 0 for any other value.
  std::size_t size() const;
  // The first member `key` of an object: true with its value in `*found`.
  bool Find(const char* key, Value* found) const;

 private:
  std::size_t next() const {
    const Token& t = (*t_)[at_];
    return (t.kind == Token::kObject || t.kind == Token::kArray) ? t.end + 1 : at_ + 1;
  }
  const std::vector<Token>* t_;
  std::size_t at_;
};

// What no element of the document can exceed.
struct JsonLimits {
  std::size_t string_bytes;       // a string (key or value) as written, escapes included
  const char* long_member;        // whose string value may be longer ...
  std::uint64_t long_string_bytes;  // ... up to this
  std::size_t element_tokens;     // tokens of one element or top-level member
};

// A streamed array: the document's member `member` whose value is an array,
// its elements called `element` in messages ("record 5").
struct StreamedArray {
  const char* member;
  const char* element;
};

class JsonStreamReader {
 public:
  struct Handler {
    // Each element of a streamed array, with its index.
    std::function<void(const StreamedArray&, std::size_t, const Value&)> element;
    // Each other member of the document.
    std::function<void(const std::string& key, const Value&)> member;
    // A problem of the document, one line.
    std::function<void(const std::string&)> problem;
    // Bytes read so far, now and then.
    std::function<void(std::uint64_t)> progress;
  };

  JsonStreamReader(std::vector<StreamedArray> streamed, JsonLimits limits, Handler handler);
  ~JsonStreamReader();
  JsonStreamReader(const JsonStreamReader&) = delete;
  JsonStreamReader& operator=(const JsonStreamReader&) = delete;

  // Reads the document from `in`. False when it is malformed, no object,
  // over a limit (each reported as a problem) or stopped by a handler.
  bool Read(std::istream& in);
  // Ends the reading after the current element: for a handler that has
  // seen enough (it reports why).
  void Stop() { stopped_ = true; }

 private:
  class Sax;
  std::vector<StreamedArray> streamed_;
  JsonLimits limits_;
  Handler handler_;
  bool stopped_ = false;
};

#endif  // NICKSYS_TOOLS_JSONREADER_H_
