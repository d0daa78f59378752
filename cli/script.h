// Running command scripts against the loaded library: one command line
// after another, each optionally followed by the result it must give.
//
//   # a comment                 ignored, as are blank lines
//   addrec Bob                  command name, then the data buffer's text
//   => 1                        expected: result code 1, buffer unchanged
//   getuindex bob
//   => 3 0                      expected: result code 3 and the text "0"
//   !unload 0                   a directive of the host (see RunDirective)
//
// In command lines and expected texts "\xNN" stands for the byte NN and
// "\\" for one backslash; everything else is taken byte for byte, or, for
// a UTF-8 script (ScriptOptions::utf8_script), converted to Windows-1251
// first, as an IRC client set to that code page passes its text.
#ifndef NICKSYS_CLI_SCRIPT_H_
#define NICKSYS_CLI_SCRIPT_H_

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "cli/dynlib.h"

struct ScriptOptions {
  bool echo = false;   // print each command line before its result
  bool check = false;  // compare results with the "=>" lines
  bool utf8 = false;   // show result bytes 0x80 and above as UTF-8 characters
  bool utf8_script = false;  // the scripts' text is UTF-8: convert it to
                             // Windows-1251 before the library sees it
};

struct ScriptTally {
  int passed = 0;        // results that matched their "=>" line
  int failed = 0;        // results that did not
  int errors = 0;        // unknown commands, bad lines, buffer overruns
};

class ScriptRunner {
 public:
  ScriptRunner(DynLib* lib, ScriptOptions options, std::ostream& out,
               std::ostream& err);

  // Calls LoadDll unless loaded.
  void Load();
  // Calls UnloadDll(0) if loaded.
  void Finish();
  // Runs every line of `in`; `source` names it in messages.
  void Run(std::istream& in, const std::string& source);

  const ScriptTally& tally() const { return tally_; }

  // Called after each line that loads, saves or unloads the database
  // (savedata, !load, !unload) with where it was ("after savedata at
  // demo.nss:12"), so that the caller can look at what was logged.
  void set_after_file_work(std::function<void(const std::string&)> f) {
    after_file_work_ = std::move(f);
  }

 private:
  struct Result {
    int code;
    std::string text;
  };
  bool RunCommandLine(const std::string& line, Result* result);
  // The Windows-1251 form of a UTF-8 line into `out`; false, reported, for
  // a line that is no UTF-8 or has a character the code page lacks.
  bool FromUtf8(const std::string& line, std::string* out);
  bool RunDirective(const std::string& line, Result* result);
  void Expect(const std::string& line, const Result& last);
  void Error(const std::string& message);
  // A word on standard error about the script as a whole, once a script:
  // not an error, the run goes on.
  void Hint(const std::string& message);

  DynLib* lib_;
  ScriptOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  LoadDllFn load_;
  UnloadDllFn unload_;
  bool loaded_ = false;
  std::string source_;
  int line_no_ = 0;
  bool hinted_ = false;  // Hint has spoken for this script
  ScriptTally tally_;
  std::function<void(const std::string&)> after_file_work_;
};

// A command line for --echo under --utf8: its bytes from 0x80 on as their
// Windows-1251 characters, as the answers show them (0x98 as "\x98");
// backslashes stay as the script wrote them.
std::string EchoUtf8(const std::string& line);

// Decodes "\xNN" and "\\" escapes.
std::string Unescape(const std::string& text);
// Shows bytes outside printable ASCII as "\xNN".
std::string Escape(const std::string& bytes);
// As Escape, but bytes 0x80 and above as the UTF-8 form of their
// Windows-1251 character (0x98, which has none, stays "\x98").
std::string EscapeUtf8(const std::string& bytes);

// Closes the files the scripts' `!hold` lines keep open.
void ReleaseHeldFiles();

#endif  // NICKSYS_CLI_SCRIPT_H_
