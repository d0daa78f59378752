// nicksys: the command-line host. Loads the library by path, calls LoadDll,
// runs command lines from files or standard input through the exports by
// name, and calls UnloadDll at the end, as the IRC client's host does. The
// operator tools (tools/) are its subcommands; running scripts stays the
// default, and `run` names it for a script called like a subcommand.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "cli/dynlib.h"
#include "cli/script.h"
#include "tools/cli_tools.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseDir = "gorlix/stat";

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

constexpr const char* kLogPath = "gorlix/stat/nicksys.log";

// The log's size now (0 when there is none), to find the lines a load adds.
std::uintmax_t LogSize() {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(kLogPath, ec);
  return ec ? 0 : n;
}

// Repeats on standard error the lines the library logged from byte `from`
// on that say the database was not loaded (without their time stamp).
void WarnOfLoadFailures(std::uintmax_t from) {
  if (LogSize() < from) from = 0;  // the log was moved aside to make room
  std::ifstream in(kLogPath, std::ios::binary);
  if (!in || !in.seekg(static_cast<std::streamoff>(from))) return;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" not loaded") == std::string::npos) continue;
    const std::size_t space = line.find(' ');
    std::cerr << "nicksys: warning: " << line.substr(space == std::string::npos ? 0 : space + 1)
              << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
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
               "(for a UTF-8 terminal), not as \\xNN");
    a.add_option("scripts", scripts, "script files; '-' is standard input");
    // Options are Unix-style on every platform, so that "/path" stays a path.
    a.allow_windows_style_options(false);
  };
  app.set_version_flag("--version", std::string("nicksys ") + NICKSYS_VERSION,
                       "print the version and exit");
  script_options(app);
  script_options(*app.add_subcommand("run", "Runs scripts, as the program does without a subcommand."));
  ToolCommands tools(app);
  app.require_subcommand(0, 1);
  CLI11_PARSE(app, argc, argv);
  if (tools.chosen()) return tools.Run();

  if (lib_path.empty()) lib_path = DynLibDefaultPath(argv[0]);
  lib_path = fs::absolute(lib_path).string();
  for (std::string& s : scripts) {
    if (s != "-") s = fs::absolute(s).string();
  }

  fs::path scratch_dir;
  try {
    if (scratch) {
      scratch_dir = MakeScratchDir();
      fs::current_path(scratch_dir);
    } else if (!dir.empty()) {
      std::error_code ec;
      fs::current_path(dir, ec);
      if (ec) {
        std::cerr << "nicksys: cannot enter the directory " << dir << ": " << ec.message()
                  << "\n";
        return 2;
      }
    }
    if (make_dir || scratch) fs::create_directories(kDatabaseDir);
  } catch (const std::exception& e) {
    std::cerr << "nicksys: " << e.what() << "\n";
    return 2;
  }

  std::string error;
  DynLib* lib = DynLibOpen(lib_path, &error);
  if (lib == nullptr) {
    std::cerr << "nicksys: " << error << "\n";
    return 2;
  }
  int status = 0;
  {
    ScriptRunner runner(lib, options, std::cout, std::cerr);
    std::error_code ec;
    if (!fs::is_directory(kDatabaseDir, ec)) {
      std::cerr << "nicksys: warning: " << kDatabaseDir
                << " is missing here: the database is not loaded, and nothing is saved "
                   "(--mkdir creates it, --scratch runs in a new directory)\n";
    }
    const std::uintmax_t log_before = LogSize();
    runner.Load();
    WarnOfLoadFailures(log_before);
    if (scripts.empty()) scripts.push_back("-");
    for (const std::string& path : scripts) {
      if (path == "-") {
        runner.Run(std::cin, "<stdin>");
        continue;
      }
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::cerr << "nicksys: cannot read " << path << "\n";
        status = 2;
        continue;
      }
      runner.Run(in, fs::path(path).filename().string());
    }
    runner.Finish();
    const ScriptTally& t = runner.tally();
    if (options.check) std::cout << t.passed << " passed, " << t.failed << " failed\n";
    if (status == 0 && (t.failed > 0 || t.errors > 0)) status = 1;
  }
  DynLibClose(lib);
  if (!scratch_dir.empty()) {
    std::error_code ec;
    fs::current_path(scratch_dir.parent_path(), ec);
    fs::remove_all(scratch_dir, ec);
  }
  return status;
}
