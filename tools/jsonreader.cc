// The stream reader of JSON documents: the input guarded against strings
// longer than the limits, nlohmann::json's SAX events turned into tokens
// an element at a time, and the parser's messages made safe to repeat.
#include "tools/jsonreader.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <map>
#include <set>
#include <string_view>

#include "tools/report.h"

// ----------------------------------------------------------------- values

double Value::number() const {
  const Token& t = (*t_)[at_];
  return t.kind == Token::kInt ? static_cast<double>(t.i)
         : t.kind == Token::kUint ? static_cast<double>(t.u)
                                  : t.d;
}

std::int64_t Value::integer(std::int64_t lo, std::int64_t hi, bool* in_range) const {
  const Token& t = (*t_)[at_];
  if (t.kind == Token::kUint) {
    *in_range = hi >= 0 && t.u <= static_cast<std::uint64_t>(hi);
    return *in_range ? static_cast<std::int64_t>(t.u) : 0;
  }
  *in_range = t.i >= lo && t.i <= hi;
  return t.i;
}

std::string Value::shown() const {
  const Token& t = (*t_)[at_];
  return t.kind == Token::kUint ? std::to_string(t.u) : std::to_string(t.i);
}

std::size_t Value::size() const {
  std::size_t n = 0;
  if (is_object()) ForMembers([&](const std::string&, const Value&) { ++n; });
  if (is_array()) ForElements([&](std::size_t, const Value&) { ++n; });
  return n;
}

bool Value::Find(const char* key, Value* found) const {
  if (!is_object()) return false;
  bool done = false;
  ForMembers([&](const std::string& k, const Value& v) {
    if (!done && k == key) {
      done = true;
      *found = v;
    }
  });
  return done;
}

namespace {

using json = nlohmann::json;

// ------------------------------------------------------------ the input

// The document's bytes, read in blocks, with the lexical state of strings
// followed so that one longer than the limit ends the input at once rather
// than after the parser has gathered all of it. Each block is scanned when
// it is read, and handed out up to the byte that would pass the limit; the
// parser has read the string's key by the time it gets there, so whether
// the string may be a long one is known then.
class GuardedInput {
 public:
  GuardedInput(std::istream& in, const JsonLimits& limits)
      : in_(in), limits_(limits), block_(kBlock) {}

  // Once every byte handed out is read: true with the next bytes in
  // [*from, *to), false when the input ends (or stops at the limit).
  bool Next(const char** from, const char** to) {
    if (!Refill()) return false;
    *from = block_.data() + handed_;
    *to = block_.data() + end_;
    handed_ = end_;
    return true;
  }

  // The string being read, or the next, may be as long as a long
  // member's value.
  void AllowLongString(bool allow) { long_allowed_ = allow; }
  bool tripped() const { return tripped_; }
  std::uint64_t string_start() const { return string_start_; }
  // About how far the input has been read: the bytes handed out.
  std::uint64_t offset() const { return base_ + handed_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  // True when there are bytes to hand out past handed_.
  bool Refill() {
    while (!tripped_) {
      if (end_ < filled_) {  // a string reached the limit
        if (!long_allowed_ || string_long_) {
          tripped_ = true;
          break;
        }
        string_long_ = true;
      } else {
        base_ += filled_;
        handed_ = end_ = filled_ = 0;
        if (!in_) break;
        in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
        filled_ = static_cast<std::size_t>(in_.gcount());
        if (filled_ == 0) break;
      }
      Scan();
      if (handed_ < end_) return true;
    }
    return false;
  }

  // Moves end_ on over the block as far as no string passes its limit.
  void Scan() {
    std::size_t k = end_;
    for (; k < filled_; ++k) {
      const auto c = static_cast<unsigned char>(block_[k]);
      if (!in_string_) {
        if (c == '"') {
          in_string_ = true;
          string_long_ = false;
          string_start_ = base_ + k;
          string_bytes_ = 0;
        }
        continue;
      }
      if (!escaped_ && c == '"') {
        in_string_ = false;
        continue;
      }
      if (string_bytes_ == (string_long_ ? limits_.long_string_bytes : limits_.string_bytes)) {
        break;  // byte k is left as it is, to be scanned again if the string may be long
      }
      ++string_bytes_;
      escaped_ = !escaped_ && c == '\\';
    }
    end_ = k;
  }

  std::istream& in_;
  const JsonLimits& limits_;
  std::vector<char> block_;
  std::uint64_t base_ = 0;     // the offset of the block's first byte
  std::size_t handed_ = 0;     // bytes handed out
  std::size_t end_ = 0;        // bytes that may be handed out
  std::size_t filled_ = 0;     // bytes in the block
  bool in_string_ = false;
  bool escaped_ = false;
  bool string_long_ = false;   // the open string is held to the long limit
  bool long_allowed_ = false;
  bool tripped_ = false;
  std::uint64_t string_start_ = 0;  // the offset of the open string's quote
  std::uint64_t string_bytes_ = 0;  // its bytes so far
};

// An input iterator over GuardedInput, as the parser takes one: it walks
// the bytes handed out, and asks for more when it reaches their end, which
// is when the parser compares it with the end.
class GuardedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  explicit GuardedIterator(GuardedInput* in = nullptr) : in_(in) {}
  char operator*() const { return *at_; }
  GuardedIterator& operator++() {
    ++at_;
    return *this;
  }
  // Only comparisons with the end are made.
  bool operator==(const GuardedIterator&) const {
    return at_ == to_ && (in_ == nullptr || !in_->Next(&at_, &to_));
  }
  bool operator!=(const GuardedIterator& other) const { return !(*this == other); }

 private:
  GuardedInput* in_;
  mutable const char* at_ = nullptr;  // moved on by a comparison that fetches more
  mutable const char* to_ = nullptr;
};

// The parser's message without its quote of the token it was reading
// ("; last read: '...'", perhaps then "; expected ..."), which can be of
// any length and bytes: that is shown by its start and length.
std::string SafeParseMessage(const nlohmann::detail::exception& e) {
  std::string what = e.what();
  const std::size_t bracket = what.find("] ");
  if (bracket != std::string::npos) what.erase(0, bracket + 2);
  // The token may hold anything, "'; expected " too: its end is found from
  // the message's end, which is the closing quote or the quote and one of
  // the parser's fixed "; expected" names.
  static constexpr std::string_view kExpected[] = {
      "<uninitialized>", "true literal", "false literal", "null literal",
      "string literal", "number literal", "'['", "'{'", "']'", "'}'", "':'", "','",
      "<parse error>", "end of input", "'[', '{', or a literal", "unknown token"};
  const std::string last_read = "; last read: '";
  const std::size_t token = what.find(last_read);
  if (token == std::string::npos) return what;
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
  return what.substr(0, from) + DisplayUtf8(std::string_view(what).substr(from, end - from)) +
         what.substr(end);
}

}  // namespace

// ------------------------------------------------------------- the events

// SAX events of the whole document become tokens, a member of the document
// or an element of a streamed array at a time; each is handed on as soon as
// it is complete and its tokens are reused for the next.
class JsonStreamReader::Sax {
 public:
  Sax(JsonStreamReader& reader, GuardedInput& input) : r_(reader), input_(input) {}

  bool null() { return Scalar(Token::kNull); }
  bool boolean(bool) { return Scalar(Token::kBool); }
  bool number_integer(json::number_integer_t v) {
    Token* t = Push(Token::kInt);
    if (t == nullptr) return false;
    t->i = v;
    return Done();
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Token* t = Push(Token::kUint);
    if (t == nullptr) return false;
    t->u = v;
    return Done();
  }
  bool number_float(json::number_float_t v, const std::string&) {
    Token* t = Push(Token::kFloat);
    if (t == nullptr) return false;
    t->d = v;
    return Done();
  }
  bool string(std::string& s) {
    Token* t = Push(Token::kString);
    if (t == nullptr) return false;
    t->text.swap(s);
    return Done();
  }
  bool binary(json::binary_t&) { return Scalar(Token::kNull); }
  bool start_object(std::size_t) { return Open(Token::kObject); }
  bool start_array(std::size_t) { return Open(Token::kArray); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& k) {
    input_.AllowLongString(k == r_.limits_.long_member);
    if (depth_ == 1) {
      top_key_ = k;
      if (!top_keys_.insert(k).second) Problem("document: " + DisplayUtf8(k) + ": given twice");
      return true;
    }
    Token* t = Push(Token::kKey);
    if (t == nullptr) return false;
    t->text.swap(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    if (input_.tripped()) {
      Problem(Where() + ": the string at byte " + std::to_string(input_.string_start()) +
              " is longer than " + std::to_string(r_.limits_.string_bytes) +
              " bytes, which no name or text can be (the form {\"hex\": ...} carries a "
              "long text)");
      return false;
    }
    if (depth_ == 0) {
      // Not even the document's first brace: some other file, often the
      // CSV export, which cannot be read back.
      Problem("not a database export: it is no JSON (import reads the JSON that nicksys export "
              "writes, not its CSV)");
      return false;
    }
    // The parser counts the offending byte as read: its offset is one less.
    const std::size_t at = position > 0 ? position - 1 : 0;
    Problem("malformed JSON at byte " + std::to_string(at) + ": " + SafeParseMessage(e));
    return false;
  }

 private:
  void Problem(const std::string& line) { r_.handler_.problem(line); }
  // "record 5" while inside a streamed array's element, else "document".
  std::string Where() const {
    if (array_ == nullptr) return "document";
    const auto it = counts_.find(array_->member);
    return std::string(array_->element) + " " +
           std::to_string(it == counts_.end() ? 0 : it->second);
  }

  // A new token, or nullptr (with a problem) when the element would pass
  // the limit.
  Token* Push(Token::Kind kind) {
    if (kind != Token::kKey) input_.AllowLongString(false);
    if (used_ == r_.limits_.element_tokens) {
      Problem(Where() + ": more than " + std::to_string(r_.limits_.element_tokens) +
              " values, which no " + (array_ == nullptr ? "member" : array_->element) +
              " holds");
      return nullptr;
    }
    if (used_ == tokens_.size()) tokens_.emplace_back();
    Token& t = tokens_[used_++];
    t.kind = kind;
    t.text.clear();
    return &t;
  }
  bool Scalar(Token::Kind kind) { return Push(kind) != nullptr && Done(); }
  bool Open(Token::Kind kind) {
    input_.AllowLongString(false);
    if (depth_ == 0) {
      ++depth_;
      if (kind == Token::kObject) return true;
      Problem("not a database export: the document is no JSON object");
      return false;
    }
    if (depth_ == 1 && kind == Token::kArray) {
      for (const StreamedArray& s : r_.streamed_) {
        if (top_key_ == s.member) {
          array_ = &s;
          ++depth_;
          return true;
        }
      }
    }
    open_.push_back(used_);
    if (Push(kind) == nullptr) return false;
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    if (depth_ == 0) return true;  // the document's object
    if (open_.empty()) {           // the end of a streamed array
      array_ = nullptr;
      return true;
    }
    tokens_[open_.back()].end = used_;
    open_.pop_back();
    if (Push(Token::kEnd) == nullptr) return false;
    return Done();
  }
  // After each value: a whole element or member is handed on and dropped.
  bool Done() {
    if (depth_ == 0) {
      Problem("not a database export: the document is no JSON object");
      return false;
    }
    if (!open_.empty()) return true;
    const Value v(tokens_, 0);
    if (array_ != nullptr) {
      std::size_t& n = counts_[array_->member];
      const std::size_t index = n++;
      r_.handler_.element(*array_, index, v);
      if (index % 1024 == 0 && r_.handler_.progress) r_.handler_.progress(input_.offset());
    } else {
      r_.handler_.member(top_key_, v);
    }
    used_ = 0;
    return !r_.stopped_;
  }

  JsonStreamReader& r_;
  GuardedInput& input_;
  int depth_ = 0;                          // containers open
  std::string top_key_;                    // the member of the document being read
  std::set<std::string> top_keys_;         // the members seen so far
  const StreamedArray* array_ = nullptr;   // while inside a streamed array
  std::vector<Token> tokens_;              // the element being read; reused
  std::size_t used_ = 0;                   // tokens of it so far
  std::vector<std::size_t> open_;          // its open containers' tokens
  std::map<std::string, std::size_t> counts_;  // elements of each streamed array so far
};

// ------------------------------------------------------------- the reader

JsonStreamReader::JsonStreamReader(std::vector<StreamedArray> streamed, JsonLimits limits,
                                   Handler handler)
    : streamed_(std::move(streamed)), limits_(limits), handler_(std::move(handler)) {}

JsonStreamReader::~JsonStreamReader() = default;

bool JsonStreamReader::Read(std::istream& in) {
  GuardedInput input(in, limits_);
  Sax sax(*this, input);
  return json::sax_parse(GuardedIterator(&input), GuardedIterator(), &sax);
}
