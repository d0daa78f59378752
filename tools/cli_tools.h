// The operator tools as subcommands of the `nicksys` program (CLI11).
#ifndef NICKSYS_TOOLS_CLI_TOOLS_H_
#define NICKSYS_TOOLS_CLI_TOOLS_H_

#include "tools/tools.h"

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

// A command line the parser refuses (an unknown option, a missing or extra
// argument) exits with 2, for the run host and every tool alike.
constexpr int kExitCommandLine = 2;

// What main does with the parser's exception `e` for `app`: prints --help or
// --version (0; 2 when standard output loses it) or the refusal, on one
// line with "nicksys" and the subcommand's name, and answers the status.
int CommandLineFailure(const CLI::App& app, const CLI::ParseError& e);

class ToolCommands {
 public:
  // Adds info, check, export, import, leaderboard, names, diff and restore
  // to `app`.
  explicit ToolCommands(CLI::App& app);
  ToolCommands(const ToolCommands&) = delete;
  ToolCommands& operator=(const ToolCommands&) = delete;

  // After parsing: whether a tool was named, and its exit status.
  bool chosen() const;
  int Run() const;

 private:
  int RunChosen() const;

  CLI::App* info_;
  CLI::App* check_;
  CLI::App* export_;
  CLI::App* import_;
  CLI::App* leaderboard_;
  CLI::App* names_;
  CLI::App* diff_;
  CLI::App* restore_;
  std::string path_;  // of info and check
  std::string names_table_;  // of names: "" for all
  std::string encoding_ = "cp1251";  // of check
  std::string diff_a_;  // of diff
  std::string diff_b_;
  std::string restore_dir_;  // of restore
  ExportOptions export_options_;
  ImportOptions import_options_;
  LeaderboardOptions leaderboard_options_;
};

#endif  // NICKSYS_TOOLS_CLI_TOOLS_H_
