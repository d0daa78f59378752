// The tools' command lines: one CLI11 subcommand each, options in the Unix
// style on every platform so that "/path" stays a path.
#include "tools/cli_tools.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/toolio.h"

namespace {

// The exit statuses most tools answer (tools.h); a tool whose 1 means
// something more has its own line.
constexpr const char* kToolStatuses =
    "Exit status: 0 done; 1 the input is bad (the message says where); 2 a file cannot be "
    "read or written (standard output too), or the command line is wrong.";

CLI::App* Subcommand(CLI::App& app, const char* name, const char* about,
                     const char* statuses = kToolStatuses) {
  CLI::App* sub = app.add_subcommand(name, about);
  sub->allow_windows_style_options(false);
  // Its own statuses, not the run host's, which it would inherit.
  sub->footer(statuses);
  // Extra arguments are collected and refused in Run(), in the order they
  // were given (CLI11's own message lists them backwards).
  sub->allow_extras();
  return sub;
}

constexpr const char* kEncodingRead =
    "how the database's texts are read: cp1251 (default, the library's own) or utf-8 (as "
    "many IRC clients pass them)";
constexpr const char* kEncodingWritten =
    "how the texts are stored in the database: as the export's \"encoding\" says (cp1251 "
    "when it has none); cp1251 or utf-8 given here must agree with it";

void EncodingOption(CLI::App* sub, std::string& encoding, const char* help = kEncodingRead) {
  sub->add_option("--encoding", encoding, help)->check(CLI::IsMember({"cp1251", "utf-8"}));
}

// The arguments no option took, in their order, without the "--" that ends
// the options (CLI11 keeps it among them when the tool collects extras).
std::vector<std::string> Extras(const CLI::App& tool) {
  std::vector<std::string> extras = tool.remaining();
  if (tool.remaining_size() < extras.size()) {
    // The first "--" is the mark: a later one is an argument.
    extras.erase(std::find(extras.begin(), extras.end(), "--"));
  }
  return extras;
}

// A command line refused: the parser's message, on one line with the
// program's (and the subcommand's) name, as the tools' other messages.
int CommandLineRefused(const std::string& who, const std::string& message, std::ostream& err) {
  err << who << ": " << message << " (" << who << " --help tells more)\n";
  return kExitCommandLine;
}

// The parser's message for arguments no option took, in their order (CLI11's
// own lists them backwards).
int Unexpected(const CLI::App& tool, const std::vector<std::string>& extras) {
  std::string message = extras.size() > 1 ? "The following arguments were not expected:"
                                           : "The following argument was not expected:";
  for (const std::string& e : extras) message += " " + e;
  return CommandLineRefused("nicksys " + tool.get_name(), message, std::cerr);
}

}  // namespace

ToolCommands::ToolCommands(CLI::App& app) {
  info_ = Subcommand(app, "info",
                     "Shows a database file's size and counts, and whether it loads; when it "
                     "would not, says precisely why.",
                     "Exit status: 0 the file loads; 1 it would not (the reason is given); 2 it "
                     "cannot be read, standard output cannot be written, or the command line is "
                     "wrong.");
  info_->add_option("FILE", path_, "the database file (nicksys.dat)")->required();

  check_ = Subcommand(app, "check",
                      "Checks every invariant of the data model and reports each violation on "
                      "a line of its own.",
                      "Exit status: 0 no violation; 1 a violation, or a bad --encoding; 2 the file "
                      "cannot be read, standard output cannot be written, or the command line is "
                      "wrong.");
  check_->add_option("FILE", path_, "the database file")->required();
  EncodingOption(check_, encoding_);

  ExportOptions& e = export_options_;
  export_ = Subcommand(app, "export",
                       "Writes every record, group and ranking position as JSON (which import "
                       "reads back) or as a CSV table, in UTF-8.");
  export_->add_option("FILE", e.path, "the database file")->required();
  export_->add_option("--format", e.format, "json (default) or csv")
      ->check(CLI::IsMember({"json", "csv"}));
  export_->add_option("--table", e.table, "with csv: records (default) or groups")
      ->check(CLI::IsMember({"records", "groups"}));
  export_->add_option("-o,--out", e.out, "write to this file instead of standard output");
  export_->add_flag("--force", e.force, "replace an existing output file (kept as FILE.bak)");
  export_->add_flag("--damaged", e.damaged,
                    "export also a whole file that does not load, to repair it");
  EncodingOption(export_, e.encoding);

  ImportOptions& i = import_options_;
  import_ = Subcommand(app, "import",
                       "Builds a database file from a JSON export; writes nothing when the "
                       "input has any problem, and reports each by record and field.");
  import_->add_option("JSON", i.json, "the export to read ('-': standard input)")->required();
  import_->add_option("-o,--out", i.out, "the database file to write")->required();
  import_->add_flag("--force", i.force,
                    "replace an existing file (kept as FILE.before-import-<UTC time>, so that "
                    "a bot's FILE.bak stays)");
  EncodingOption(import_, i.encoding, kEncodingWritten);

  LeaderboardOptions& l = leaderboard_options_;
  leaderboard_ = Subcommand(app, "leaderboard",
                            "Writes a static HTML page with the top players by a statistic, "
                            "its per-game ratio or the rating, as the bot's sort ranks them.");
  leaderboard_->add_option("FILE", l.path, "the database file")->required();
  leaderboard_->add_option("--stat", l.stat, "a stat catalogue name, or k for the rating")
      ->required();
  leaderboard_->add_flag("--mod", l.mod, "rank by the per-game ratio of the statistic");
  leaderboard_->add_option("--min-games", l.min_games,
                           "only players with at least this many games (numgames, or "
                           "lovenumgames for the love statistics)");
  leaderboard_->add_option("--top", l.top, "the number of places shown (default 10)");
  leaderboard_->add_option("--html", l.html, "the page to write ('-': standard output)")
      ->required();
  leaderboard_->add_flag("--force", l.force, "replace an existing page (kept as OUT.bak)");
  EncodingOption(leaderboard_, l.encoding);

  names_ = Subcommand(app, "names",
                      "Lists every name the commands take, with its index or slot: the "
                      "statistics (with their comments, in UTF-8), the privilege, setting, "
                      "lockset and group-setting slots, and which slots have no name.");
  names_->add_option("TABLE", names_table_, "only this table")
      ->check(CLI::IsMember({"stats", "priv", "set", "lockset", "gset"}));

  diff_ = Subcommand(app, "diff",
                     "Lists what differs between two database files: records and groups added, "
                     "removed or renamed in letter case, every field that changed, the ranking "
                     "and the sort type (nicksys diff nicksys.dat nicksys.dat.bak shows what a "
                     "restore would change).",
                     "Exit status: 0 they hold the same; 1 they differ; 2 a file cannot be read "
                     "or does not load, standard output cannot be written, or the command line "
                     "is wrong.");
  diff_->add_option("A", diff_a_, "the first database file (lines with - are its)")->required();
  diff_->add_option("B", diff_b_, "the second database file (lines with + are its)")->required();

  restore_ = Subcommand(app, "restore",
                        "Puts DIR/nicksys.dat.bak back as DIR/nicksys.dat, only when the backup "
                        "loads and no program holds nicksys.dat (stop the bot first); the file "
                        "it replaces is kept as nicksys.dat.before-restore-<UTC time>, the backup "
                        "stays, and nicksys.log records it.",
                        "Exit status: 0 restored; 1 the backup does not load; 2 a file cannot be "
                        "read or written or is held, or the command line is wrong.");
  restore_->add_option("DIR", restore_dir_,
                       "the database's directory (gorlix/stat), or the bot's folder above it")
      ->required();
}

bool ToolCommands::chosen() const {
  return info_->parsed() || check_->parsed() || export_->parsed() || import_->parsed() ||
         leaderboard_->parsed() || names_->parsed() || diff_->parsed() || restore_->parsed();
}

int ToolCommands::Run() const {
  struct Tool {
    CLI::App* app;
    const std::string* input;  // the file the tool reads, for messages
  };
  const Tool tools[] = {{info_, &path_},
                        {check_, &path_},
                        {export_, &export_options_.path},
                        {import_, &import_options_.json},
                        {leaderboard_, &leaderboard_options_.path},
                        {names_, nullptr},
                        {diff_, &diff_a_},
                        {restore_, &restore_dir_}};
  const Tool* chosen = nullptr;
  for (const Tool& t : tools) {
    if (t.app->parsed()) chosen = &t;
  }
  if (chosen == nullptr) return -1;
  if (const std::vector<std::string> extras = Extras(*chosen->app); !extras.empty()) {
    return Unexpected(*chosen->app, extras);
  }
  const std::string tool = chosen->app->get_name();
  int status = -1;
  try {
    status = RunChosen();
  } catch (const std::bad_alloc&) {
    // An input too large for this process's memory is refused like any
    // other; unwinding has removed any temporary file, the target is
    // untouched.
    std::cerr << "nicksys " << tool << ": "
              << (chosen->input != nullptr ? *chosen->input + ": " : std::string())
              << "out of memory: the input is too large for this machine\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "nicksys " << tool << ": " << e.what() << "\n";
    return kExitIo;
  }
  // What a tool printed is lost without a word on a closed or full output;
  // a tool that could not write its file has said so already.
  std::string error;
  if (status != kExitIo && !FlushStdout(&error)) {
    std::cerr << "nicksys " << tool << ": " << error << "\n";
    return kExitIo;
  }
  return status;
}

int ToolCommands::RunChosen() const {
  if (info_->parsed()) return RunInfo(path_, std::cout, std::cerr);
  if (check_->parsed()) return RunCheck(path_, std::cout, std::cerr, encoding_);
  if (export_->parsed()) return RunExport(export_options_, std::cerr);
  if (import_->parsed()) return RunImport(import_options_, std::cerr);
  if (leaderboard_->parsed()) return RunLeaderboard(leaderboard_options_, std::cerr);
  if (names_->parsed()) return RunNames(names_table_, std::cout, std::cerr);
  if (diff_->parsed()) return RunDiff(diff_a_, diff_b_, std::cout, std::cerr);
  if (restore_->parsed()) return RunRestore(restore_dir_, std::cout, std::cerr);
  return -1;
}

int CommandLineFailure(const CLI::App& app, const CLI::ParseError& e) {
  const std::string name = e.get_name();
  if (name == "CallForHelp" || name == "CallForAllHelp" || name == "CallForVersion") {
    // --help and --version: their text, unless standard output loses it.
    std::cout << (name == "CallForVersion" ? std::string(e.what()) + "\n" : app.help());
    std::string error;
    if (FlushStdout(&error)) return kExitOk;
    std::cerr << "nicksys: " << error << "\n";
    return kExitIo;
  }
  // The subcommand being read, when the error is in its part.
  std::string who = "nicksys";
  for (const CLI::App* sub : app.get_subcommands()) who += " " + sub->get_name();
  return CommandLineRefused(who, e.what(), std::cerr);
}
