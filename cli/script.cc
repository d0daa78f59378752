// ScriptRunner: runs command lines through the library's exports with a
// data buffer as the IRC client's host gives it, and checks results.
#include "cli/script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/commandnames.h"
#include "cli/hostos.h"
#include "nicksys/kport.h"
#include "tools/cp1251.h"
#include "tools/toolio.h"

namespace {

// The files `!hold` keeps open, as a running bot keeps its database: opened
// and locked by the library's own port, so that the library's open of them
// fails. Closed by ReleaseHeldFiles.
std::vector<kport::Handle>& HeldFiles() {
  static std::vector<kport::Handle> handles;
  return handles;
}

// Holds the existing regular file `path`; false with the system's reason.
bool HoldFile(const std::string& path, std::string* error) {
  kport::Handle h = kport::kNoHandle;
  // OpenAlways would create a missing file.
  if (kport::Probe(path.c_str()) != kport::Kind::kRegular) {
    *error = "no such regular file";
    return false;
  }
  if (!kport::OpenAlways(path.c_str(), /*read=*/false, &h)) {
    *error = SystemText(kport::LastError());
    return false;
  }
  HeldFiles().push_back(h);
  return true;
}


// Plays a script line by line against the library: Run sends each line to RunCommandLine,
// RunDirective or Expect, and a "=>" line is judged against the Result the line before it left.
// Commands get a fresh guarded buffer each time, so a write past its end or an unannounced change
// shows up as an error. Unescape turns script text into bytes and Escape turns bytes back into
// text for output. Problems go through Error into the tally, which the caller reads after Finish.
constexpr std::size_t kDataSize = kDataBufSize;  // the host's data buffer
constexpr std::size_t kGuardSize = 64;    // bytes after it that must stay
constexpr unsigned char kGuardByte = 0xA5;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// With `utf8` false the output is pure printable ASCII that Unescape turns back into the same
// bytes: a line feed becomes \x0A and a backslash is doubled. With `utf8` true, a high byte that
// has no code point still falls through to the \xNN form.
std::string EscapeBytes(const std::string& bytes, bool utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative and break
  // both the comparisons and the kHex index.
  for (unsigned char c : bytes) {
    const char32_t cp = utf8 && c >= 0x80 ? Cp1251ToCodePoint(c) : kNoCodePoint;
    if (c == '\\') {
      out += "\\\\";
    } else if (cp != kNoCodePoint) {
      AppendUtf8(cp, &out);
    } else if (c < 32 || c >= 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string Escape(const std::string& bytes) { return EscapeBytes(bytes, false); }
std::string EscapeUtf8(const std::string& bytes) { return EscapeBytes(bytes, true); }

std::string EchoUtf8(const std::string& line) {
  std::string out;
  for (unsigned char c : line) {
    const char32_t cp = Cp1251ToCodePoint(c);
    if (cp != kNoCodePoint) {
      AppendUtf8(cp, &out);
    } else {
      out += "\\x98";  // the one byte without a character, as a script writes it
    }
  }
  return out;
}

namespace {

// Whether `line` has a character beyond ASCII and is well-formed UTF-8
// throughout: what a UTF-8 editor writes, and Windows-1251 text almost
// never is (its letters, from 0xC0 on, are no continuation bytes).
bool LooksUtf8(const std::string& line) {
  bool beyond_ascii = false;
  for (unsigned char c : line) beyond_ascii = beyond_ascii || c >= 0x80;
  std::string utf8;
  std::size_t bad_at = 0;
  return beyond_ascii && BytesToUtf8(TextEncoding::kUtf8, line, &utf8, &bad_at);
}

}  // namespace

// Looks up both lifecycle exports once; either may be null, and the methods that call them check
// for that. `lib` must stay open as long as the runner is used.
ScriptRunner::ScriptRunner(DynLib* lib, ScriptOptions options, std::ostream& out,
                           std::ostream& err)
    : lib_(lib),
      options_(options),
      out_(out),
      err_(err),
      load_(reinterpret_cast<LoadDllFn>(DynLibSymbol(lib, "LoadDll"))),
      unload_(reinterpret_cast<UnloadDllFn>(DynLibSymbol(lib, "UnloadDll"))) {}

// Prefixes the message with the source and line that Run keeps current. Errors are counted apart
// from failed expectations.
void ScriptRunner::Error(const std::string& message) {
  err_ << "nicksys: " << source_ << ":" << line_no_ << ": " << message << "\n";
  ++tally_.errors;
}

void ScriptRunner::Hint(const std::string& message) {
  if (hinted_) return;
  hinted_ = true;
  err_ << "nicksys: " << source_ << ":" << line_no_ << ": " << message << "\n";
}

void ScriptRunner::Load() {
  if (loaded_ || load_ == nullptr) return;
  load_(nullptr);
  loaded_ = true;
}

// Clearing loaded_ makes a second call harmless, and lets Load start the library again.
void ScriptRunner::Finish() {
  if (loaded_ && unload_ != nullptr) unload_(0);
  loaded_ = false;
}

void ScriptRunner::Run(std::istream& in, const std::string& source) {
  source_ = source;
  line_no_ = 0;
  hinted_ = false;
  Result last{-1, ""};
  bool have_last = false;
  bool skipped = false;  // the last command line could not be converted
  for (std::string raw; std::getline(in, raw);) {
    ++line_no_;
    // A NUL byte is in no script and in every database file (its magic ends
    // in one): standard input holding one is not run from there on.
    if (raw.find('\0') != std::string::npos) {
      Error("holds a NUL byte: this is not a script (a database file?), and nothing more of "
            "it is run");
      break;
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A byte order mark may open a UTF-8 file.
    if (options_.utf8_script && line_no_ == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) {
      raw.erase(0, 3);
    }
    std::size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos || raw[first] == '#') continue;
    if (!options_.utf8_script && LooksUtf8(raw)) {
      // The library would get UTF-8 where the IRC client passes
      // Windows-1251: every text beyond ASCII stored in other bytes.
      Hint("warning: the script is UTF-8 and its lines reach the library as they are; "
           "--utf8-script converts them to Windows-1251, as an IRC client passes text");
    }
    if (options_.utf8_script) {
      std::string converted;
      if (!FromUtf8(raw, &converted)) {
        // Its "=>" line has nothing to check, and says nothing more.
        have_last = false;
        skipped = raw.compare(first, 2, "=>") != 0;
        continue;
      }
      raw = std::move(converted);
      first = raw.find_first_not_of(' ');
    }
    if (raw.compare(first, 2, "=>") == 0) {
      if (skipped) {
        skipped = false;
      } else if (!have_last) {
        Error("an expected result with no command before it");
      } else {
        Expect(raw.substr(first + 2), last);
      }
      have_last = false;
      continue;
    }
    const std::string line = raw.substr(first);
    skipped = false;
    bool ran = false;
    try {
      ran = (line[0] == '!') ? RunDirective(line, &last) : RunCommandLine(line, &last);
    } catch (const std::exception& e) {
      Error(std::string("bad line: ") + e.what());
    }
    have_last = ran;
    if (!ran) continue;
    if (after_file_work_) {
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "savedata" || verb == "!load" || verb == "!unload") {
        after_file_work_("after " + verb + " at " + source_ + ":" + std::to_string(line_no_));
      }
    }
    if (options_.echo) out_ << "> " << (options_.utf8 ? EchoUtf8(line) : line) << "\n";
    if (!options_.check) {
      out_ << last.code;
      if (last.code == 3) out_ << " " << (options_.utf8 ? EscapeUtf8(last.text) : Escape(last.text));
      out_ << "\n";
    }
  }
}

bool ScriptRunner::FromUtf8(const std::string& line, std::string* out) {
  std::size_t bad_at = 0;
  char32_t bad_cp = kNoCodePoint;
  if (Utf8ToCp1251(line, out, &bad_at, &bad_cp)) return true;
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad_cp));
  Error("byte " + std::to_string(bad_at + 1) + " of the line " +
        (bad_cp == kNoCodePoint ? std::string("is no UTF-8")
                                : "is " + std::string(code) + ", which Windows-1251 lacks") +
        ": the line is not run (\\xNN gives any byte)");
  if (bad_cp == kNoCodePoint) {
    Hint("is the script Windows-1251? Without --utf8-script its lines reach the library as "
         "they are");
  }
  return false;
}

bool ScriptRunner::RunCommandLine(const std::string& line, Result* result) {
  const std::size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  const std::string data =
      (space == std::string::npos) ? std::string() : Unescape(line.substr(space + 1));
  // Only the command table's names are looked up: anything else could be
  // any function of the process that the dynamic linker finds.
  auto fn = IsCommandName(name) ? reinterpret_cast<CommandFn>(DynLibSymbol(lib_, name.c_str()))
                                : nullptr;
  if (fn == nullptr) {
    Error("unknown command '" + Escape(name.substr(0, 64)) + (name.size() > 64 ? "...'" : "'"));
    return false;
  }
  // The buffer is filled with the guard byte throughout, so the part behind the data is also known
  // and a change there is noticed.
  std::vector<char> buffer(kDataSize + kGuardSize, static_cast<char>(kGuardByte));
  std::size_t n = data.size();
  // One byte is kept for the terminator, so the longest data is kDataSize - 1 bytes.
  if (n > kDataSize - 1) {
    Error("data cut to " + std::to_string(kDataSize - 1) + " bytes");
    n = kDataSize - 1;
  }
  std::memcpy(buffer.data(), data.data(), n);
  buffer[n] = '\0';
  // This copy is taken after the terminator is set and covers the whole data buffer, to tell later
  // whether the command touched it.
  const std::vector<char> before(buffer.begin(), buffer.begin() + kDataSize);
  result->code = fn(nullptr, nullptr, buffer.data(), nullptr, 0, 0);
  for (std::size_t i = kDataSize; i < buffer.size(); ++i) {
    if (static_cast<unsigned char>(buffer[i]) != kGuardByte) {
      Error("'" + name + "' wrote past byte " + std::to_string(kDataSize) +
            " of the data buffer");
      break;
    }
  }
  if (result->code == 3) {
    // Forces an end inside the data buffer, so that a result without a terminator cannot run on
    // into the guard bytes. The guard check has already been made.
    buffer[kDataSize - 1] = '\0';
    result->text = buffer.data();
  } else {
    result->text.clear();
    // Only code 3 announces a text in the buffer; with another code its bytes must be as they were
    // before the call.
    if (!std::equal(before.begin(), before.end(), buffer.begin())) {
      Error("'" + name + "' answered " + std::to_string(result->code) +
            " but changed the data buffer");
    }
  }
  return true;
}

// Directives:
//   !load                  LoadDll (when not loaded)
//   !unload N              UnloadDll(N); the result code is its answer
//   !filesize PATH         result 3 with the file's size, or -1
//   !filehex PATH OFF N    result 3 with N bytes from OFF in hex
//   !poke PATH OFF BYTE    sets one byte of a file
//   !truncate PATH SIZE    cuts a file to SIZE bytes
//   !remove PATH           deletes a file or an empty directory
//   !mkdir PATH            creates a directory and its parents
//   !hold PATH             holds the file open and locked, as a running bot
//                          holds the database, until the run ends
bool ScriptRunner::RunDirective(const std::string& line, Result* result) {
  namespace fs = std::filesystem;
  const std::vector<std::string> w = Words(line.substr(1));
  const std::string verb = w.empty() ? "" : w[0];
  auto arg_count = [&](std::size_t n) {
    if (w.size() == n + 1) return true;
    Error("'!" + verb + "' takes " + std::to_string(n) + " arguments");
    return false;
  };
  result->text.clear();
  std::error_code ec;
  if (verb == "load" && arg_count(0)) {
    Load();
    result->code = 1;
  } else if (verb == "unload" && arg_count(1)) {
    result->code = unload_ ? unload_(std::stoi(w[1])) : -1;
    if (result->code == 1) loaded_ = false;
  } else if (verb == "filesize" && arg_count(1)) {
    const auto size = fs::file_size(w[1], ec);
    result->code = 3;
    result->text = ec ? "-1" : std::to_string(size);
  } else if (verb == "filehex" && arg_count(3)) {
    std::ifstream f(w[1], std::ios::binary);
    f.seekg(std::stoll(w[2]));
    std::string bytes(static_cast<std::size_t>(std::stoll(w[3])), '\0');
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(f.gcount()));
    static const char kHex[] = "0123456789abcdef";
    result->code = 3;
    for (unsigned char c : bytes) {
      result->text += kHex[c >> 4];
      result->text += kHex[c & 15];
    }
  } else if (verb == "poke" && arg_count(3)) {
    std::fstream f(w[1], std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::stoll(w[2]));
    f.put(static_cast<char>(std::stoi(w[3])));
    result->code = f ? 1 : 0;
  } else if (verb == "truncate" && arg_count(2)) {
    fs::resize_file(w[1], std::stoull(w[2]), ec);
    result->code = ec ? 0 : 1;
  } else if (verb == "remove" && arg_count(1)) {
    result->code = fs::remove(w[1], ec) ? 1 : 0;
  } else if (verb == "mkdir" && arg_count(1)) {
    fs::create_directories(w[1], ec);
    result->code = ec ? 0 : 1;
  } else if (verb == "hold" && arg_count(1)) {
    std::string why;
    result->code = HoldFile(w[1], &why) ? 1 : 0;
    if (result->code == 0) Error("cannot hold " + w[1] + ": " + why);
  } else {
    // A known verb with the wrong number of words has been reported already.
    static constexpr std::string_view kVerbs[] = {"load",     "unload", "filesize",
                                                  "filehex",  "poke",   "truncate",
                                                  "remove",   "mkdir",  "hold"};
    const bool known = std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
    if (!w.empty() && !known) Error("unknown directive '!" + verb + "'");
    return false;
  }
  return true;
}

// Splits " 3 a b" into code 3 and text "a b": one leading space is dropped, and the text starts
// right after the next one, so further spaces belong to it. Code and text must both match; for
// codes other than 3 the text of a command is empty, so "=> 1" is enough.
void ScriptRunner::Expect(const std::string& spec, const Result& last) {
  std::string rest = spec;
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  const std::size_t space = rest.find(' ');
  const std::string code_text = rest.substr(0, space);
  const std::string want_text =
      (space == std::string::npos) ? std::string() : Unescape(rest.substr(space + 1));
  int want_code = -1;
  try {
    want_code = std::stoi(code_text);
  } catch (...) {
    // An unreadable code counts as an error, neither passed nor failed.
    Error("bad expected result '" + spec + "'");
    return;
  }
  if (last.code == want_code && last.text == want_text) {
    ++tally_.passed;
    return;
  }
  ++tally_.failed;
  err_ << source_ << ":" << line_no_ << ": expected " << want_code;
  if (want_code == 3) err_ << " \"" << Escape(want_text) << "\"";
  err_ << ", got " << last.code;
  if (last.code == 3) err_ << " \"" << Escape(last.text) << "\"";
  err_ << "\n";
}

void ReleaseHeldFiles() {
  for (kport::Handle h : HeldFiles()) kport::Close(h);
  HeldFiles().clear();
}
