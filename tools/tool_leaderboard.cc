// leaderboard: a static HTML page with the top players by a statistic, its
// per-game ratio or the rating, ranked as the library's sort ranks them,
// with a bar chart drawn as inline SVG. The page loads nothing: no script,
// no font, no image, and a content security policy that forbids them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "nicksys/kport.h"
#include "nicksys/statvalue.h"
#include "tools/cp1251.h"
#include "tools/dbfile.h"
#include "tools/rankvalue.h"
#include "tools/report.h"
#include "tools/toolio.h"
#include "tools/tools.h"
#include "util/float3.h"
#include "vocab/statcatalogue.h"

namespace {

// A name or title longer than this many characters is shown by its start
// and an ellipsis, the whole of it in a tooltip, so that one long name
// cannot lay the page out wider than its window; the chart's labels, one a
// line above their bars, are cut shorter, to fit beside the value in a
// phone's width.
constexpr std::size_t kShownTableChars = 40;
constexpr std::size_t kShownChartChars = 20;

struct Row {
  float value;
  std::string name;   // UTF-8, controls as U+FFFD
  std::string title;  // UTF-8, controls as U+FFFD
  std::string shown;  // the value as the page prints it
  std::int32_t games;
};

// `utf8` escaped for HTML text, attribute values and the inline SVG, which
// must be XML: the two code points that XML refuses besides the controls
// (which the rows' texts hold none of) show as U+FFFD.
std::string Html(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    const char c = utf8[k];
    if (utf8.compare(k, 2, "\xEF\xBF") == 0 && k + 2 < utf8.size() &&
        (utf8[k + 2] == '\xBE' || utf8[k + 2] == '\xBF')) {
      out += "\xEF\xBF\xBD";  // U+FFFE, U+FFFF
      k += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The first `chars` characters of `utf8` (well-formed), or its first
// `chars` - 1 and an ellipsis when it has more.
std::string Shortened(const std::string& utf8, std::size_t chars) {
  std::size_t count = 0;
  std::size_t keep = 0;  // where the last character kept ends
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) continue;  // inside one
    if (count + 1 == chars) keep = at;
    if (++count > chars) return utf8.substr(0, keep) + "\xE2\x80\xA6";
  }
  return utf8;
}

// `text` cut to `chars` characters and escaped; `*whole` gets all of it
// escaped when it was cut, for a tooltip, else "".
std::string ShownHtml(const std::string& text, std::size_t chars, std::string* whole) {
  const std::string shown = Shortened(text, chars);
  *whole = shown == text ? "" : Html(text);
  return Html(shown);
}

// For the catalogue's comments, which are read as Windows-1251 whatever encoding the options name
// for the database.
std::string Utf8(std::string_view cp1251) {
  std::string out;
  std::size_t bad = 0;
  Cp1251ToUtf8(cp1251, &out, &bad);
  return out;
}

std::string Float3(float v) {
  char buf[kFloat3BufSize];
  return std::string(buf, FormatFloat3(v, buf));
}

// to_chars ignores the locale, so the decimal mark is a point, as SVG requires: 26 gives "26.0".
// The buffer is ample for chart coordinates, whose width is fixed and whose height grows by 26 a
// row.
std::string Fixed1(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

// The title as gettitle answers it: the record's own, or else its group's.
std::string_view ShownTitle(const DbFile& db, std::uint32_t i) {
  const std::string_view own = db.Text(0, i);
  if (!own.empty()) return own;
  const std::int32_t g = db.FindGroup(db.Text(2, i));  // ugroup
  // A record without a title of its own whose group is not found gets an empty title, and the
  // table cell stays empty.
  return g == DbFile::kNoIndex ? std::string_view() : db.GroupText(0, static_cast<std::uint32_t>(g));
}

// The chart: for each row its name and value on a line, and its bar below
// them. The chart takes the page's width, its bars in percent of it and its
// texts in the page's pixels, so that the labels keep their size in any
// window rather than shrink with a drawing scaled to fit.
std::string BarChart(const std::vector<Row>& rows) {
  constexpr double kRowH = 38, kTextY = 14, kBarY = 19, kBarH = 14, kTop = 4;
  const double height = kTop * 2 + kRowH * static_cast<double>(rows.size());
  double lo = 0, hi = 0;
  for (const Row& r : rows) {
    lo = std::min(lo, static_cast<double>(r.value));
    hi = std::max(hi, static_cast<double>(r.value));
  }
  if (hi == lo) hi = lo + 1;
  auto x_of = [&](double v) { return (v - lo) / (hi - lo) * 100; };  // percent
  const double x0 = x_of(0);
  std::string svg = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
                    "aria-label=\"bar chart of the top values\" width=\"100%\" height=\"" +
                    Fixed1(height) + "\">\n";
  // The zero line first, under the texts that cross it.
  svg += "<line x1=\"" + Fixed1(x0) + "%\" y1=\"0\" x2=\"" + Fixed1(x0) + "%\" y2=\"" +
         Fixed1(height) + "\" stroke=\"#555\" stroke-width=\"1\"/>\n";
  static const char* kColors[] = {"#d4a017", "#9ea7ad", "#b87333"};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    const double y = kTop + kRowH * static_cast<double>(k);
    const double xv = x_of(r.value);
    const double w = std::max(std::abs(xv - x0), 0.2);
    const double left = std::min(std::min(x0, xv), 100 - w);
    const char* color = k < 3 ? kColors[k] : "#4a7fb0";
    std::string whole;
    const std::string label = ShownHtml(r.name, kShownChartChars, &whole);
    svg += "<g class=\"bar\" data-place=\"" + std::to_string(k + 1) + "\">";
    if (!whole.empty()) svg += "<title>" + whole + "</title>";
    svg += "<text x=\"0\" y=\"" + Fixed1(y + kTextY) + "\">" + label + "</text>";
    svg += "<text x=\"100%\" y=\"" + Fixed1(y + kTextY) + "\" text-anchor=\"end\" class=\"v\">" +
           Html(r.shown) + "</text>";
    svg += "<rect x=\"" + Fixed1(left) + "%\" y=\"" + Fixed1(y + kBarY) + "\" width=\"" +
           Fixed1(w) + "%\" height=\"" + Fixed1(kBarH) + "\" rx=\"3\" fill=\"" + color +
           "\"/></g>\n";
  }
  return svg + "</svg>\n";
}

// The table of the rows, each name and title cut to fit with the whole of
// it in the cell's tooltip.
std::string Table(const std::vector<Row>& rows, const std::string& games_name) {
  std::string table =
      "<table id=\"leaderboard\">\n<thead><tr><th class=\"num\">#</th><th>Player</th>"
      "<th>Title</th><th class=\"num\">Value</th><th class=\"num\">" + Html(games_name) +
      "</th></tr></thead>\n<tbody>\n";
  auto cell = [](const char* what, const std::string& text) {
    std::string whole;
    const std::string shown = ShownHtml(text, kShownTableChars, &whole);
    return std::string("<td class=\"") + what + "\"" +
           (whole.empty() ? "" : " title=\"" + whole + "\"") + ">" + shown + "</td>";
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    table += "<tr class=\"row\" data-place=\"" + std::to_string(k + 1) +
             "\"><td class=\"place\">" + std::to_string(k + 1) + "</td>" + cell("name", r.name) +
             cell("title", r.title) + "<td class=\"value\">" + Html(r.shown) +
             "</td><td class=\"games\">" + std::to_string(r.games) + "</td></tr>\n";
  }
  return table + "</tbody>\n</table>\n";
}

// The page; `empty` is what it says in place of the chart and the table
// when no player is ranked.
std::string Page(const std::string& heading, const std::string& comment,
                 const std::string& about, const std::string& empty,
                 const std::string& games_name, const std::vector<Row>& rows,
                 const std::string& source) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + Html(heading) + "</title>\n"
      "<style>\n"
      "body{font-family:system-ui,'DejaVu Sans',Arial,sans-serif;margin:2em auto;"
      "max-width:760px;color:#222;background:#fafafa;padding:0 1em;overflow-wrap:anywhere}\n"
      "h1{font-size:1.6em;margin:0 0 .2em}\n"
      ".comment{font-size:1.1em;color:#444;margin:0 0 .4em}\n"
      ".about{color:#666;font-size:.9em;margin:0 0 1.2em}\n"
      ".chart{display:block;margin:0 0 1.2em;font-size:13px}\n"
      ".chart text{fill:#222}.chart text.v{fill:#444}\n"
      "table{border-collapse:collapse;width:100%;background:#fff}\n"
      "th,td{padding:.35em .6em;border-bottom:1px solid #ddd;text-align:left}\n"
      "th{background:#2d3e50;color:#fff;font-weight:600}\n"
      "td.place,td.value,td.games,th.num{text-align:right;font-variant-numeric:tabular-nums}\n"
      "th{overflow-wrap:normal}td.place,td.value,td.games{white-space:nowrap}\n"
      "tr:nth-child(even) td{background:#f3f6f9}\n"
      "footer{margin-top:1.5em;color:#888;font-size:.8em}\n"
      ".empty{font-size:1.1em;margin:1em 0}\n"
      "@media (max-width:480px){body{margin:1em auto;padding:0 .5em}"
      "table{font-size:.9em}th,td{padding:.3em}}\n"
      "</style>\n</head>\n<body>\n"
      "<h1>" + Html(heading) + "</h1>\n";
  if (!comment.empty()) page += "<p class=\"comment\">" + Html(comment) + "</p>\n";
  page += "<p class=\"about\">" + Html(about) + "</p>\n";
  if (rows.empty()) {
    page += "<p class=\"empty\">" + Html(empty) + "</p>\n";
  } else {
    page += BarChart(rows);
    page += Table(rows, games_name);
  }
  page += "<footer>nicksys leaderboard of " + Html(source) +
          "</footer>\n</body>\n</html>\n";
  return page;
}

// The rows of the records `shown`, ranked by stat index `stat`, with games
// from `games_stat`, their texts read in `encoding`. A byte that does not
// convert, or a control character, shows as the replacement character
// rather than keeping every player off the page (or the chart from being
// XML).
std::vector<Row> MakeRows(const DbFile& db, const std::vector<std::uint32_t>& shown,
                          unsigned stat, unsigned games_stat, TextEncoding encoding) {
  std::vector<Row> rows;
  for (std::uint32_t i : shown) {
    Row r{RankingValue(db, stat, i), ShowReadableText(encoding, db.Name(i)),
          ShowReadableText(encoding, ShownTitle(db, i)), "", db.Stat(games_stat, i)};
    r.shown = stat < kNumStats ? std::to_string(db.Stat(stat, i)) : Float3(r.value);
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

int RunLeaderboard(const LeaderboardOptions& options, std::ostream& err) {
  TextEncoding enc;
  if (!EncodingOrReport(options.encoding, "leaderboard", &enc, err)) return kExitBadInput;
  const char* stat_name = options.stat.c_str();
  if (!IsCorrectStat(stat_name)) {
    err << "nicksys leaderboard: unknown statistic " << QuotedUtf8(options.stat)
        << " (nicksys names stats lists the statistics, and k for the rating)\n";
    return kExitBadInput;
  }
  if (options.top < 1) {
    err << "nicksys leaderboard: --top must be at least 1\n";
    return kExitBadInput;
  }
  if (options.html.empty()) {
    err << "nicksys leaderboard: --html names the page to write\n";
    return kExitBadInput;
  }
  DbFile db;
  if (!OpenOrReport(options.path, "leaderboard", &db, err)) return kExitIo;
  std::string error;
  if (const ImageProblem* fault = db.first_fault()) {
    err << "nicksys leaderboard: " << options.path << ": " << DescribeProblem(db, *fault) << "\n";
    return kExitBadInput;
  }
  Output out(Output::Access::kPublished);  // a page for a web server to read
  if (!out.Open(options.html, options.force, &error, options.path)) {
    err << "nicksys leaderboard: " << error << "\n";
    return kExitIo;
  }

  const unsigned base = StatIndex(stat_name);
  const unsigned stat = base + (options.mod ? kRatioBase : 0);
  const unsigned games_stat = QualifyingGamesStat(stat_name);
  std::vector<std::uint32_t> shown;
  std::size_t qualified = 0;
  if (db.whole()) {
    for (std::uint32_t i : RankRecords(db, stat)) {
      if (db.Stat(games_stat, i) < options.min_games) continue;
      ++qualified;
      if (shown.size() < static_cast<std::size_t>(options.top)) shown.push_back(i);
    }
  }
  const std::vector<Row> rows = MakeRows(db, shown, stat, games_stat, enc);

  std::string heading = "Top " + std::to_string(rows.size()) + ": ";
  std::string comment;
  char buf[kStatCommentBufSize];
  const std::string base_name = base < kNumStats ? StatName(base) : "k";
  if (stat >= kRatingBase) {
    heading += "k, the rating";
    comment = Utf8(StatComment("k", buf));
  } else {
    heading += base_name;
    if (options.mod) {
      heading += stat < kLoveRatioBase ? " per game" : " per love game";
    }
    comment = Utf8(StatComment(base_name.c_str(), buf));
    if (options.mod && !comment.empty()) {
      comment += stat < kLoveRatioBase ? " / numgames" : " / lovenumgames";
    }
  }
  const char* games_name = StatName(games_stat);
  std::string about = std::to_string(qualified) + " of " + std::to_string(db.records()) +
                      " players ranked";
  if (options.min_games != 0) {
    about += ", those with " + std::string(games_name) + " of at least " +
             std::to_string(options.min_games);
  }
  about += std::string("; games are ") + games_name +
           "; ties keep the order of the database, as the bot's sort does.";
  const std::string empty =
      db.records() == 0 ? "There are no players yet."
                        : "No player has " + std::string(games_name) + " of at least " +
                              std::to_string(options.min_games) + " yet.";
  // The file's name as a player's name is shown: whatever bytes it holds.
  const std::string source = ShowReadableText(
      TextEncoding::kUtf8, options.path.substr(kport::DirectoryLength(options.path.c_str())));
  out.Write(Page(heading, comment, about, empty,
                 games_stat == kStatNumGames ? "Games" : "Love games", rows, source));
  if (!out.Commit(&error)) {
    err << "nicksys leaderboard: " << error << "\n";
    return kExitIo;
  }
  return kExitOk;
}
