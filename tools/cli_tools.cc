// The tools' command lines: one CLI11 subcommand each, options in the Unix
// style on every platform so that "/path" stays a path.
#include "tools/cli_tools.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <new>

namespace {

CLI::App* Subcommand(CLI::App& app, const char* name, const char* about) {
  CLI::App* sub = app.add_subcommand(name, about);
  sub->allow_windows_style_options(false);
  return sub;
}

void EncodingOption(CLI::App* sub, std::string& encoding,
                    const char* help = "how the database's texts are read: cp1251 (default, "
                                       "the library's own) or utf-8 (as many IRC clients pass "
                                       "them)") {
  sub->add_option("--encoding", encoding, help)->check(CLI::IsMember({"cp1251", "utf-8"}));
}

}  // namespace

ToolCommands::ToolCommands(CLI::App& app) {
  info_ = Subcommand(app, "info",
                     "Shows a database file's size and counts, and whether it loads; when it "
                     "would not, says precisely why (exit status 1).");
  info_->add_option("FILE", path_, "the database file (nicksys.dat)")->required();

  check_ = Subcommand(app, "check",
                      "Checks every invariant of the data model and reports each violation on "
                      "a line of its own (exit status 1 when there is one).");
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
  import_->add_flag("--force", i.force, "replace an existing file (kept as FILE.bak)");
  EncodingOption(import_, i.encoding,
                 "how the texts are stored in the database: as the export's \"encoding\" "
                 "says (cp1251 when it has none); cp1251 or utf-8 given here must agree "
                 "with it");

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
  leaderboard_->add_option("--html", l.html, "the page to write")->required();
  leaderboard_->add_flag("--force", l.force, "replace an existing page (kept as OUT.bak)");
  EncodingOption(leaderboard_, l.encoding);

  names_ = Subcommand(app, "names",
                      "Lists every name the commands take, with its index or slot: the "
                      "statistics (with their comments, in UTF-8), the privilege, setting, "
                      "lockset and group-setting slots, and which slots have no name.");
  names_->add_option("TABLE", names_table_, "only this table")
      ->check(CLI::IsMember({"stats", "priv", "set", "lockset", "gset"}));
  EncodingOption(names_, encoding_);
}

bool ToolCommands::chosen() const {
  return info_->parsed() || check_->parsed() || export_->parsed() || import_->parsed() ||
         leaderboard_->parsed() || names_->parsed();
}

int ToolCommands::Run() const {
  try {
    if (info_->parsed()) return RunInfo(path_, std::cout, std::cerr);
    if (check_->parsed()) return RunCheck(path_, std::cout, std::cerr, encoding_);
    if (export_->parsed()) return RunExport(export_options_, std::cerr);
    if (import_->parsed()) return RunImport(import_options_, std::cerr);
    if (leaderboard_->parsed()) return RunLeaderboard(leaderboard_options_, std::cerr);
    if (names_->parsed()) return RunNames(names_table_, std::cout, std::cerr, encoding_);
  } catch (const std::bad_alloc&) {
    // Unwinding has removed any temporary file; the target is untouched.
    std::cerr << "nicksys: out of memory\n";
    return kExitIo;
  } catch (const std::exception& e) {
    std::cerr << "nicksys: " << e.what() << "\n";
    return kExitIo;
  }
  return -1;
}
