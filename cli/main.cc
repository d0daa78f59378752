// nicksys: the command-line host. Loads the library by path, calls LoadDll,
// runs command lines from files or standard input through the exports by
// name, and calls UnloadDll at the end, as the IRC client's host does. The
// operator tools (tools/) are its subcommands; running scripts stays the
// default, and `run` names it for a script called like a subcommand.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "cli/dynlib.h"
#include "cli/hostos.h"
#include "cli/logwatch.h"
#include "cli/script.h"
#include "nicksys/klog.h"
#include "tools/cli_tools.h"
#include "tools/dbfile.h"
#include "tools/dbhold.h"
#include "tools/toolio.h"

namespace fs = std::filesystem;

namespace {

// A new empty directory under the system's temporary directory.
fs::path MakeScratchDir() {
  std::random_device seed;
  std::mt19937_64 gen(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path dir = fs::temp_directory_path() / ("nicksys-" + std::to_string(gen()));
    if (fs::create_directory(dir)) return dir;
  }
  throw std::runtime_error("cannot make a scratch directory");
}

constexpr const char* kDatabasePath = "gorlix/stat/nicksys.dat";

// The exit statuses. The database's own are above the others: a run whose
// database was not loaded or not saved has lost its work however its
// checks went. When several apply, the highest is given.
constexpr int kExitChecksFailed = 1;   // a "=>" check failed, or a line was in error
constexpr int kExitCannotRun = 2;      // bad option, no library, a script not readable,
                                       // standard output lost
static_assert(kExitCommandLine == kExitCannotRun, "a bad option is a run that cannot start");
constexpr int kExitNotLoaded = 3;      // the database was not loaded
constexpr int kExitHeld = 4;           // ... because another bot or program has it
constexpr int kExitNotSaved = 5;       // a save or the unload's write-back failed

constexpr const char* kExitHelp =
    "Exit status: 0 all went well; 1 a check (\"=>\") failed or a script line was in error; "
    "2 nothing could run (a bad option, no library, a script or directory that cannot be "
    "read) or standard output could not be written; 3 the database was not loaded (damaged, refused, or gorlix/stat missing: see the "
    "warning on standard error); 4 the database is in use by another bot or held by another "
    "program; 5 a save failed (savedata or the write-back at the end): the file keeps the "
    "last save. When several apply, the highest.";

// Why the file at `path` is not run as a script, or "" when it is: it must
// be readable, and text. A NUL byte is in no script and in every database
// file (its magic ends in one): a mistyped subcommand before a database's
// name must not run the database's bytes as command lines, nor write it
// back at the end.
std::string NotAScript(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  char block[1 << 16];
  std::uint64_t at = 0;
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    if (const void* nul = std::memchr(block, '\0', n)) {
      const std::uint64_t where = at + static_cast<std::uint64_t>(
                                           static_cast<const char*>(nul) - block);
      return at == 0 && BeginsWithDatabaseMagic(std::string_view(block, n))
                 ? "is a database file, not a script"
                 : "is not a script: it holds a NUL byte at byte " + std::to_string(where);
    }
    at += n;
  }
  return in.bad() ? "cannot be read" : "";
}

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console();
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  CLI::App app{
      "Runs command lines against the nicksys library, one per line: the command\n"
      "name, then the text of its data buffer. Prints each result code, and the\n"
      "result text after code 3. Reads standard input when no script is given.\n"
      "The subcommands are tools for the database file.",
      "nicksys"};
  std::string lib_path;
  std::string dir;
  bool make_dir = false;
  bool scratch = false;
  ScriptOptions options;
  std::vector<std::string> scripts;
  // The script options belong to the program and to `run` alike.
  auto script_options = [&](CLI::App& a) {
    a.add_option("--lib", lib_path, "the library to load (default: the one beside this program)");
    a.add_option("-C,--dir", dir, "run in this directory (the database lives in gorlix/stat below it)");
    a.add_flag("--mkdir", make_dir, "create gorlix/stat when it is missing");
    a.add_flag("--scratch", scratch, "run in a new temporary directory with gorlix/stat, removed afterwards");
    a.add_flag("--echo", options.echo, "print each command line before its result");
    a.add_flag("--check", options.check, "compare results with the script's \"=>\" lines and print a summary");
    a.add_flag("--utf8", options.utf8,
               "show result bytes 0x80 and above as their Windows-1251 characters in UTF-8 "
               "(for a UTF-8 terminal), not as \\xNN; the scripts' text is not converted");
    a.add_flag("--utf8-script", options.utf8_script,
               "the scripts are UTF-8: convert each line to Windows-1251 before the library "
               "sees it, as an IRC client set to that code page passes text (\\xNN still gives "
               "any byte; a character the code page lacks is an error). With --utf8 too, "
               "UTF-8 goes both ways");
    a.add_option("scripts", scripts, "script files; '-' is standard input");
    // Options are Unix-style on every platform, so that "/path" stays a path.
    a.allow_windows_style_options(false);
    a.footer(kExitHelp);
  };
  app.set_version_flag("--version",
                       std::string("nicksys ") + NICKSYS_VERSION + " (commit " + NICKSYS_COMMIT + ")",
                       "print the version and the commit it was built from, and exit");
  script_options(app);
  script_options(*app.add_subcommand("run", "Runs scripts, as the program does without a subcommand."));
  ToolCommands tools(app);
  app.require_subcommand(0, 1);
  // A tool takes the process's own arguments: it opens its files by their
  // narrow names. Scripts and the folders they run in may have any name.
  const bool tool_named =
      argc > 1 && !app.get_subcommands([&](const CLI::App* sub) {
                       return sub->get_name() == argv[1] && sub->get_name() != "run";
                     }).empty();
  try {
    if (tool_named) {
      app.parse(argc, argv);
    } else {
      app.parse(std::vector<std::string>(args.rbegin(), args.rend() - 1));
    }
  } catch (const CLI::ParseError& e) {
    return CommandLineFailure(app, e);
  }
  if (tools.chosen()) return tools.Run();

  const fs::path lib = lib_path.empty() ? DynLibDefaultPath(ProgramPath(args[0]))
                                        : fs::absolute(Utf8Path(lib_path));
  std::vector<fs::path> script_paths;
  for (const std::string& s : scripts) {
    script_paths.push_back(s == "-" ? fs::path("-") : fs::absolute(Utf8Path(s)));
  }
  // Every script is looked at before anything is loaded; a first word that
  // is no script may be a subcommand mistyped.
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (scripts[i] == "-") continue;
    const std::string why = NotAScript(script_paths[i]);
    if (why.empty()) continue;
    std::cerr << "nicksys: " << scripts[i] << ": " << why;
    if (i == 0 && why == "cannot be read") {
      std::cerr << ", and it is no subcommand:";
      for (const CLI::App* sub : app.get_subcommands({})) std::cerr << " " << sub->get_name();
      std::cerr << " (nicksys --help)";
    }
    std::cerr << "; nothing was run\n";
    return kExitCannotRun;
  }

  fs::path scratch_dir;
  try {
    if (scratch) {
      scratch_dir = MakeScratchDir();
      fs::current_path(scratch_dir);
    } else if (!dir.empty()) {
      std::error_code ec;
      fs::current_path(Utf8Path(dir), ec);
      if (ec) {
        std::cerr << "nicksys: cannot enter the directory " << dir << ": " << ec.message()
                  << "\n";
        return kExitCannotRun;
      }
    }
    if (make_dir || scratch) fs::create_directories(kDatabaseDir);
  } catch (const std::exception& e) {
    std::cerr << "nicksys: " << e.what() << "\n";
    return kExitCannotRun;
  }

  std::string error;
  DynLib* library = DynLibOpen(lib, &error);
  if (library == nullptr) {
    std::cerr << "nicksys: " << error << "\n";
    return kExitCannotRun;
  }
  int status = 0;
  {
    ScriptRunner runner(library, options, std::cout, std::cerr);
    LogWatch log(kDatabasePath);
    // Without gorlix/stat there is no database and no log: the library can
    // say nothing of it, so the host does, once.
    bool no_dir_said = false;
    const auto check_dir = [&](const std::string& at) {
      std::error_code ec;
      if (no_dir_said || fs::is_directory(kDatabaseDir, ec)) return;
      no_dir_said = true;
      std::cerr << "nicksys: warning: " << KShownPath(kDatabaseDir)
                << " is missing here: the database is not loaded, and nothing is saved "
                   "(--mkdir creates it, --scratch runs in a new directory)"
                << (at.empty() ? "" : "; " + at) << "\n";
      log.set_not_loaded();
    };
    check_dir("");
    log.Start();
    // What the library logged and what it left on disk after each load,
    // save and unload, and, for a database not loaded because a bot has it
    // in use or another program holds it, which. The disk is looked at
    // too, so that a failure shows where the log cannot be written.
    DiskWatch disk(kDatabasePath);
    enum class Work { kLoad, kSave, kUnload };
    const auto look = [&](Work work, const std::string& at) {
      check_dir(at);
      const bool was_not_loaded = log.not_loaded();
      const bool was_not_saved = log.not_saved();
      log.Look(std::cerr, at);
      const std::string where = at.empty() ? "" : "; " + at;
      if (work == Work::kLoad && !disk.AfterLoad() && !log.not_loaded()) {
        log.set_not_loaded();
        std::cerr << "nicksys: warning: " << KShownPath(kDatabasePath)
                  << " not loaded: the library holds no lock beside it (nicksys.lock); its "
                     "log says why where the log can be written"
                  << where << "\n";
      }
      const bool saved = work == Work::kSave ? disk.AfterSave()
                         : work == Work::kUnload ? disk.AfterUnload()
                                                 : true;
      if (!saved && log.not_saved() == was_not_saved) {
        log.set_not_saved();
        std::cerr << "nicksys: warning: " << KShownPath(kDatabasePath)
                  << (work == Work::kSave
                          ? " not saved: the file there is still the one of the last load or "
                            "save"
                          : " not saved at unload: the file there is not the one of the last "
                            "load or save")
                  << "; its log says why where the log can be written" << where << "\n";
      }
      std::string in_use;
      if (log.not_loaded() && !was_not_loaded && DatabaseInUse(kDatabasePath, &in_use)) {
        log.set_held();
        std::cerr << "nicksys: warning: " << KShownPath(kDatabasePath) << " is " << in_use
                  << ": the database is not loaded, and nothing is saved\n";
      }
    };
    // "after savedata at demo.nss:12"
    runner.set_after_file_work([&](const std::string& at) {
      const std::string verb = at.substr(6, at.find(' ', 6) - 6);
      look(verb == "savedata" ? Work::kSave : verb == "!load" ? Work::kLoad : Work::kUnload, at);
    });
    runner.Load();
    look(Work::kLoad, "");
    if (script_paths.empty()) script_paths.push_back("-");
    for (const fs::path& path : script_paths) {
      if (path == "-") {
        if (StdinIsTerminal()) {
          std::cerr << "nicksys: type one command a line (such as getnumrecs); "
                    << kEndOfInputKeys << " ends; nicksys --help tells more\n";
        }
        runner.Run(std::cin, "<stdin>");
        continue;
      }
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::cerr << "nicksys: cannot read " << Utf8Of(path) << "\n";
        status = kExitCannotRun;
        continue;
      }
      runner.Run(in, Utf8Of(path.filename()));
    }
    runner.Finish();
    look(Work::kUnload, "");
    ReleaseHeldFiles();
    const ScriptTally& t = runner.tally();
    if (options.check) std::cout << t.passed << " passed, " << t.failed << " failed\n";
    if (t.failed > 0 || t.errors > 0) status = std::max(status, kExitChecksFailed);
    if (log.not_loaded()) status = std::max(status, kExitNotLoaded);
    if (log.held()) status = std::max(status, kExitHeld);
    if (log.not_saved()) status = std::max(status, kExitNotSaved);
    // The answers are the run's result: lost on a closed or full output,
    // the run has failed whatever the library did.
    std::string lost;
    if (!FlushStdout(&lost)) {
      std::cerr << "nicksys: " << lost << "\n";
      status = std::max(status, kExitCannotRun);
    }
  }
  DynLibClose(library);
  if (!scratch_dir.empty()) {
    std::error_code ec;
    fs::current_path(scratch_dir.parent_path(), ec);
    fs::remove_all(scratch_dir, ec);
  }
  return status;
}
