// The checks of names of import, by the loader's own rules
// (nicksys/imagereader.h).
#include "tools/importnames.h"

#include <string>
#include <vector>

#include "nicksys/imagereader.h"
#include "nicksys/nameindex.h"

namespace {

// A problem for each duplicate in `found`: `kind` p.entry has the name of
// p.other. A name that was not read has been reported, and a clash of its
// stand-in with another name would only repeat it.
template <typename Unread>
void ReportDuplicates(const char* kind, const TextColumn& names, Unread unread,
                      const std::vector<ImageProblem>& found, Problems& problems) {
  const std::string label = std::string(kind) + " ";
  for (const ImageProblem& p : found) {
    if (unread(p.entry) || unread(p.other)) continue;
    problems.Add(label + std::to_string(p.entry) + " " + QuotedText(names.Text(p.entry)) +
                 ": name: the name of " + label + std::to_string(p.other) + " " +
                 QuotedText(names.Text(p.other)) +
                 " (names are unique regardless of ASCII letter case)");
  }
}

// The name at ranking position `p` as given: a string as its characters,
// the hex form as its bytes.
std::string ShownRankName(const ImportImage& img, TextEncoding encoding, std::uint32_t p,
                          std::string_view name) {
  std::string utf8;
  std::size_t bad_at = 0;
  if (img.rank_name_plain(p) && BytesToUtf8(encoding, name, &utf8, &bad_at)) {
    return QuotedUtf8(utf8);
  }
  return QuotedText(name);
}

}  // namespace

void CheckNames(const ImportImage& img, TextEncoding encoding, Problems& problems) {
  std::vector<ImageProblem> found;
  ImageProblem unused;
  NameIndex records;
  IndexNames(img.names(), &records, ImageSection::kNames, &unused, &found);
  ReportDuplicates("record", img.names(), [&](std::uint32_t e) { return img.name_unread(e); },
                   found, problems);
  found.clear();
  {
    NameIndex groups;
    IndexNames(img.group_names(), &groups, ImageSection::kGroupNames, &unused, &found);
    ReportDuplicates("group", img.group_names(),
                     [&](std::uint32_t e) { return img.group_name_unread(e); }, found, problems);
  }
  const std::uint32_t r = img.records();
  const std::uint32_t positions = img.positions();
  if (img.sort_type() == 0 || r == 0) {
    if (positions > 0) {
      problems.Add("ranking: " + std::to_string(positions) + " positions, but " +
                   (r == 0 ? "there are no records" : "sort_type 0 keeps no ranking"));
    }
    return;
  }
  if (positions != r) {
    problems.Add("ranking: " + std::to_string(positions) + " positions for " +
                 std::to_string(r) + " records; sort_type " + std::to_string(img.sort_type()) +
                 " needs one for each record");
    return;
  }
  found.clear();
  std::vector<std::uint32_t> rank_record, rank_pos;
  MapRanking(img.rank_names(), r, 0, img.names(), records, &rank_record, &rank_pos, &unused,
             &found);
  if (found.empty()) return;
  // The names of the positions, found by one walk for all the problems.
  std::vector<std::string_view> rank_name(positions);
  std::string_view rest = img.rank_names();
  for (std::uint32_t p = 0; p < positions; ++p) {
    const std::size_t nul = rest.find('\0');
    rank_name[p] = rest.substr(0, nul);
    rest.remove_prefix(nul + 1);
  }
  for (const ImageProblem& p : found) {
    const std::string where =
        "ranking position " + std::to_string(p.entry) + " " +
        (p.fault == ImageFault::kRankMissing
             ? std::string("\"\"")
             : ShownRankName(img, encoding, p.entry, rank_name[p.entry]));
    switch (p.fault) {
      case ImageFault::kRankUnknown:
        problems.Add(where + ": name: no record has this name");
        break;
      case ImageFault::kRankCase:
        problems.Add(where + ": name: record " + std::to_string(p.other) + " is " +
                     QuotedText(img.names().Text(p.other)) +
                     "; the ranking holds exact copies of the names");
        break;
      case ImageFault::kRankTwice:
        problems.Add(where + ": name: ranked already at position " + std::to_string(p.other));
        break;
      default:
        problems.Add("record " + std::to_string(p.entry) + " " +
                     QuotedText(img.names().Text(p.entry)) + " is at no ranking position");
        break;
    }
  }
}
