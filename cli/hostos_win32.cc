// The host's system calls on Windows: the wide command line as UTF-8, a
// console written with WriteConsoleW and read with ReadConsoleW.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <iostream>
#include <streambuf>
#include <vector>

#include "cli/hostos.h"

namespace {

std::string Utf8FromWide(const wchar_t* text, int length) {
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
         GetConsoleMode(h, &mode) != 0;
}

// A stream buffer that hands UTF-8 text to a console as UTF-16, so that it
// shows whatever the console's code page (a Russian console's is 866). A
// character cut by the end of a write waits for its remaining bytes.
class ConsoleBuf : public std::streambuf {
 public:
  explicit ConsoleBuf(HANDLE console) : console_(console) { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    // The start of a character whose bytes are not all here stays.
    std::size_t whole = n;
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      const unsigned char b = static_cast<unsigned char>(buf_[n - back]);
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (need > back) whole = n - back;
      break;
    }
    bool ok = true;
    if (whole > 0) {
      const int wn = MultiByteToWideChar(CP_UTF8, 0, buf_, static_cast<int>(whole), nullptr, 0);
      std::vector<wchar_t> wide(static_cast<std::size_t>(wn > 0 ? wn : 0));
      if (wn > 0) MultiByteToWideChar(CP_UTF8, 0, buf_, static_cast<int>(whole), wide.data(), wn);
      std::size_t done = 0;
      while (done < wide.size()) {
        DWORD wrote = 0;
        if (!WriteConsoleW(console_, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                           &wrote, nullptr) ||
            wrote == 0) {
          ok = false;
          break;
        }
        done += wrote;
      }
    }
    std::memmove(buf_, buf_ + whole, n - whole);
    setp(buf_, buf_ + sizeof buf_);
    pbump(static_cast<int>(n - whole));
    return ok;
  }

  HANDLE console_;
  char buf_[4096];
};

// A stream buffer that reads a console as UTF-16 and gives UTF-8, so that
// typed text arrives as it does from a UTF-8 terminal elsewhere (the
// narrow read would give the console's code page). Ctrl-Z at the start of
// a line ends the input, as it does for a narrow read.
class ConsoleInBuf : public std::streambuf {
 public:
  explicit ConsoleInBuf(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (ended_) return traits_type::eof();
    wchar_t wide[1024];
    DWORD n = 0;
    if (!ReadConsoleW(console_, wide, 1024, &n, nullptr) || n == 0) {
      ended_ = true;
      return traits_type::eof();
    }
    DWORD keep = n;
    for (DWORD i = 0; i < n; ++i) {
      if (wide[i] == 0x1A && (i == 0 || wide[i - 1] == L'\n')) {
        keep = i;
        ended_ = true;
        break;
      }
    }
    text_.clear();
    if (keep > 0) {
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(keep), nullptr, 0,
                                            nullptr, nullptr);
      text_.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
      if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(keep), text_.data(), bytes,
                            nullptr, nullptr);
      }
    }
    if (text_.empty()) {
      if (ended_) return traits_type::eof();
      return underflow();
    }
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE console_;
  std::string text_;     // the last read, as UTF-8
  bool ended_ = false;   // Ctrl-Z or the end of the console's input
};

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(Utf8FromWide(wide[i], static_cast<int>(wcslen(wide[i]))));
  }
  LocalFree(wide);
  return args;
}

std::filesystem::path ProgramPath(const std::string& argv0) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return Utf8Path(argv0);
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

void UseUtf8Console() {
  static ConsoleBuf* out = nullptr;
  static ConsoleBuf* err = nullptr;
  const HANDLE out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err_handle = GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr && IsConsole(out_handle)) {
    out = new ConsoleBuf(out_handle);
    std::cout.rdbuf(out);
  }
  if (err == nullptr && IsConsole(err_handle)) {
    err = new ConsoleBuf(err_handle);
    std::cerr.rdbuf(err);
  }
  static ConsoleInBuf* in = nullptr;
  const HANDLE in_handle = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr && IsConsole(in_handle)) {
    in = new ConsoleInBuf(in_handle);
    std::cin.rdbuf(in);
  }
}

bool StdinIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

const char* const kEndOfInputKeys = "Ctrl-Z, then Enter";
