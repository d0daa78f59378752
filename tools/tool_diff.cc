// diff: what differs between two database files, field by field, so that
// an operator sees what going back to the backup would change. Records and
// groups are matched by name (ASCII letters folded) through each file's
// name index, so the walk is linear in the records; lines come in the
// first file's order, then the second's for what only it holds.
//
// Sections: the values shown -- records -- groups -- ranking -- RunDiff.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/imageformat.h"
#include "tools/dbfile.h"
#include "tools/dbtexts.h"
#include "tools/exchange.h"
#include "tools/report.h"
#include "tools/tools.h"

namespace {

// ------------------------------------------------------------ the values shown

// A text as messages show it. Two texts that show alike (a long one is
// shown by its start) get the byte at which they part.
void TextChange(std::string_view a, std::string_view b, std::string* from, std::string* to) {
  *from = QuotedText(a);
  *to = QuotedText(b);
  if (*from != *to) return;
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  *to += " (they differ from byte " + std::to_string(at) + ")";
}

// An eaddress list in its file form as "[10.0.0.255, "host"]": IPv4
// entries dotted (255 the wildcard octet), text entries quoted.
std::string ShowEaddr(std::string_view list) {
  std::string shown = "[";
  ForEachEntry(list, [&](unsigned e, std::string_view entry) {
    if (e > 0) shown += ", ";
    if (!IsIpv4Entry(entry)) {
      shown += QuotedText(EntryText(entry));
      return;
    }
    shown += DottedQuad(entry);
    if (entry[5] != 0) shown += " (sixth byte " + std::to_string(static_cast<unsigned char>(entry[5])) + ")";
  });
  return shown + "]";
}

// Collects the difference lines and counts them.
class Lines {
 public:
  explicit Lines(std::ostream& out) : out_(out) {}
  void Say(const std::string& line) {
    out_ << line << "\n";
    ++count_;
  }
  void Change(const std::string& who, const std::string& field, const std::string& from,
              const std::string& to) {
    Say(who + ": " + field + ": " + from + " -> " + to);
  }
  template <typename T>
  void Compare(const std::string& who, const std::string& field, T a, T b) {
    if (a != b) Change(who, field, std::to_string(a), std::to_string(b));
  }
  void CompareText(const std::string& who, const std::string& field, std::string_view a,
                   std::string_view b) {
    if (a == b) return;
    std::string from, to;
    TextChange(a, b, &from, &to);
    Change(who, field, from, to);
  }
  std::uint64_t count() const { return count_; }

 private:
  std::ostream& out_;
  std::uint64_t count_ = 0;
};

// A field's name in the lines: the section's, as FORMAT.md names it, but
// for the two that the exports name otherwise.
std::string FieldName(const SectionFormat& f) {
  switch (f.section) {
    case ImageSection::kStats: return "stats";
    case ImageSection::kEaddr: return "eaddress";
    default: return f.name;
  }
}

// Value `slot` of entry `i` of the value section `f`, of `count` entries.
std::int64_t ValueAt(const DbFile& db, const SectionFormat& f, std::uint32_t count,
                     std::size_t slot, std::uint32_t i) {
  const std::size_t at = db.layout()[f.section].offset + (slot * count + i) * f.width;
  if (f.width == 1) return static_cast<unsigned char>(db.bytes()[at]);
  std::int32_t v;
  std::memcpy(&v, db.bytes().data() + at, sizeof v);
  return v;
}

// Compares entry `i` of `a` with entry `j` of `b` in every section of
// `owner` but the names, walking the format's table of sections, so that
// a new column is compared as soon as the format has it. `text(db, k, i)`
// answers the owner's k-th text field.
template <typename Text>
void CompareEntry(Lines& lines, const std::string& who, SectionOwner owner, const DbFile& a,
                  std::uint32_t i, const DbFile& b, std::uint32_t j, Text text) {
  const std::uint32_t count_a = owner == SectionOwner::kGroups ? a.groups() : a.records();
  const std::uint32_t count_b = owner == SectionOwner::kGroups ? b.groups() : b.records();
  std::size_t k = 0;  // the text fields after the names
  bool names = true;
  for (const SectionFormat& f : kImageSections) {
    if (f.owner != owner) continue;
    switch (f.kind) {
      case SectionKind::kTexts:
        if (names) {
          names = false;  // the first text section is the names
          break;
        }
        lines.CompareText(who, FieldName(f), text(a, k, i), text(b, k, j));
        ++k;
        break;
      case SectionKind::kEaddrLists:
        if (a.Eaddr(i) != b.Eaddr(j)) {
          lines.Change(who, FieldName(f), ShowEaddr(a.Eaddr(i)), ShowEaddr(b.Eaddr(j)));
        }
        break;
      case SectionKind::kValues:
        for (std::size_t s = 0; s < f.slots; ++s) {
          const std::string field =
              f.slots == 1 ? FieldName(f) : FieldName(f) + "." + SectionSlotKey(f.section, s);
          lines.Compare(who, field, ValueAt(a, f, count_a, s, i), ValueAt(b, f, count_b, s, j));
        }
        break;
      case SectionKind::kHeader:
        break;
    }
  }
}

// ---------------------------------------------------------------------- records

void CompareRecord(Lines& lines, const DbFile& a, std::uint32_t i, const DbFile& b,
                   std::uint32_t j) {
  const std::string who = RecordLabel(a, i);
  if (a.Name(i) != b.Name(j)) {
    lines.Change(who, "name", QuotedText(a.Name(i)),
                 QuotedText(b.Name(j)) + " (renamed in letter case)");
  }
  CompareEntry(lines, who, SectionOwner::kRecords, a, i, b, j,
               [](const DbFile& db, std::size_t k, std::uint32_t e) { return db.Text(k, e); });
}

// match[i]: the record of `b` with the name of record i of `a`, or kNoIndex.
std::vector<std::int32_t> MatchRecords(const DbFile& a, const DbFile& b) {
  std::vector<std::int32_t> match(a.records());
  for (std::uint32_t i = 0; i < a.records(); ++i) match[i] = b.FindRecord(a.Name(i));
  return match;
}

// Whether the entries both files hold stand in the same order in each
// (getname and getuindex answer by that order).
bool SameOrder(const std::vector<std::int32_t>& match) {
  std::int32_t last = -1;
  for (const std::int32_t j : match) {
    if (j == DbFile::kNoIndex) continue;
    if (j < last) return false;
    last = j;
  }
  return true;
}

void CompareRecords(Lines& lines, const DbFile& a, const DbFile& b,
                    const std::vector<std::int32_t>& match) {
  std::vector<bool> in_a(b.records(), false);
  for (std::uint32_t i = 0; i < a.records(); ++i) {
    if (match[i] == DbFile::kNoIndex) {
      lines.Say(RecordLabel(a, i) + ": removed");
      continue;
    }
    const auto j = static_cast<std::uint32_t>(match[i]);
    in_a[j] = true;
    CompareRecord(lines, a, i, b, j);
  }
  for (std::uint32_t j = 0; j < b.records(); ++j) {
    if (!in_a[j]) lines.Say(RecordLabel(b, j) + ": added");
  }
  if (!SameOrder(match)) {
    lines.Say("records: the order differs (getname and getuindex answer other indexes)");
  }
}

// ----------------------------------------------------------------------- groups

void CompareGroups(Lines& lines, const DbFile& a, const DbFile& b) {
  std::vector<std::int32_t> match(a.groups());
  std::vector<bool> in_a(b.groups(), false);
  for (std::uint32_t g = 0; g < a.groups(); ++g) {
    match[g] = b.FindGroup(a.GroupName(g));
    const std::string who = GroupLabel(a, g);
    if (match[g] == DbFile::kNoIndex) {
      lines.Say(who + ": removed");
      continue;
    }
    const auto h = static_cast<std::uint32_t>(match[g]);
    in_a[h] = true;
    if (a.GroupName(g) != b.GroupName(h)) {
      lines.Change(who, "name", QuotedText(a.GroupName(g)),
                   QuotedText(b.GroupName(h)) + " (renamed in letter case)");
    }
    CompareEntry(lines, who, SectionOwner::kGroups, a, g, b, h,
                 [](const DbFile& db, std::size_t k, std::uint32_t e) {
                   return db.GroupText(k, e);
                 });
  }
  for (std::uint32_t h = 0; h < b.groups(); ++h) {
    if (!in_a[h]) lines.Say(GroupLabel(b, h) + ": added");
  }
  if (!SameOrder(match)) lines.Say("groups: the order differs");
}

// ---------------------------------------------------------------------- ranking

// Which of `seq` to keep so that the kept ones ascend, as many as can be
// (a longest increasing subsequence, O(n log n)): keep[k] is true for them.
std::vector<bool> LongestAscending(const std::vector<std::uint32_t>& seq) {
  std::vector<std::uint32_t> tail_value;   // smallest last value of a run of each length
  std::vector<std::size_t> tail_at;        // where that run ends in seq
  std::vector<std::size_t> before(seq.size());  // the previous element of the run
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  for (std::size_t k = 0; k < seq.size(); ++k) {
    const auto at = static_cast<std::size_t>(
        std::lower_bound(tail_value.begin(), tail_value.end(), seq[k]) - tail_value.begin());
    before[k] = at == 0 ? kNone : tail_at[at - 1];
    if (at == tail_value.size()) {
      tail_value.push_back(seq[k]);
      tail_at.push_back(k);
    } else {
      tail_value[at] = seq[k];
      tail_at[at] = k;
    }
  }
  std::vector<bool> keep(seq.size(), false);
  for (std::size_t k = tail_at.empty() ? kNone : tail_at.back(); k != kNone; k = before[k]) {
    keep[k] = true;
  }
  return keep;
}

// The ranking's changes as moves, so that the answer is in proportion to
// the change: who left and who entered it, and who changed place relative
// to the others (the fewest such records that explain the new order), each
// on a line; then one count of the records that kept their relative order
// at another place, moved along by the others. A value that differs (by
// its bits: -0.0 and a NaN are values too) is a line of its own. Lines in
// the first file's ranking order, then the entries in the second's.
void CompareRanking(Lines& lines, const DbFile& a, const DbFile& b,
                    const std::vector<std::int32_t>& match) {
  if (a.sort_type() != b.sort_type()) {
    lines.Change("ranking", "sort type", SortTypeText(a.sort_type()), SortTypeText(b.sort_type()));
  }
  if (!a.has_ranking() || !b.has_ranking()) {
    if (a.has_ranking() != b.has_ranking()) {
      auto positions = [](const DbFile& db) {
        return db.has_ranking() ? Counted(db.records(), "position") : std::string("none");
      };
      lines.Change("ranking", "positions", positions(a), positions(b));
    }
    return;
  }
  std::vector<std::uint32_t> place_b(b.records());
  for (std::uint32_t p = 0; p < b.records(); ++p) place_b[b.RankRecord(p)] = p;
  // The second file's places of the records both rank, in the first's order.
  std::vector<std::uint32_t> common;
  for (std::uint32_t p = 0; p < a.records(); ++p) {
    const std::int32_t j = match[a.RankRecord(p)];
    if (j != DbFile::kNoIndex) common.push_back(place_b[static_cast<std::uint32_t>(j)]);
  }
  const std::vector<bool> in_order = LongestAscending(common);
  std::vector<bool> in_a(b.records(), false);
  std::uint64_t shifted = 0;
  std::size_t k = 0;
  for (std::uint32_t p = 0; p < a.records(); ++p) {
    const std::uint32_t i = a.RankRecord(p);
    const std::string who = "ranking " + QuotedText(a.Name(i));
    if (match[i] == DbFile::kNoIndex) {
      lines.Say(who + ": left (place " + std::to_string(std::uint64_t{p} + 1) + ")");
      continue;
    }
    const std::uint32_t q = common[k];
    in_a[b.RankRecord(q)] = true;
    if (!in_order[k]) {
      lines.Change(who, "place", std::to_string(std::uint64_t{p} + 1),
                   std::to_string(std::uint64_t{q} + 1));
    } else if (p != q) {
      ++shifted;
    }
    ++k;
    if (a.RankValueBits(p) != b.RankValueBits(q)) {
      lines.Change(who, "value", RankValueJson(a.RankValueBits(p)),
                   RankValueJson(b.RankValueBits(q)));
    }
  }
  for (std::uint32_t q = 0; q < b.records(); ++q) {
    if (in_a[b.RankRecord(q)]) continue;
    lines.Say("ranking " + QuotedText(b.Name(b.RankRecord(q))) + ": entered (place " +
              std::to_string(std::uint64_t{q} + 1) + ")");
  }
  if (shifted > 0) {
    lines.Say("ranking: " + Counted(shifted, "other record") +
              " at another place in the same order");
  }
}

// A file diff can compare: read, and one the library loads.
bool OpenLoadable(const std::string& path, DbFile* db, std::ostream& err) {
  if (!OpenOrReport(path, "diff", db, err)) return false;
  if (const ImageProblem* fault = db->first_fault()) {
    err << "nicksys diff: " << path << ": does not load: " << DescribeProblem(*db, *fault)
        << " (nicksys check " << path << " lists every fault)\n";
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------- RunDiff

int RunDiff(const std::string& a_path, const std::string& b_path, std::ostream& out,
            std::ostream& err) {
  DbFile a;
  DbFile b;
  if (!OpenLoadable(a_path, &a, err) || !OpenLoadable(b_path, &b, err)) return kExitIo;
  Lines lines(out);
  const std::vector<std::int32_t> match = MatchRecords(a, b);
  CompareRecords(lines, a, b, match);
  CompareGroups(lines, a, b);
  CompareRanking(lines, a, b, match);
  if (lines.count() == 0) {
    out << "no differences\n";
    return kExitOk;
  }
  out << Counted(lines.count(), "difference") << "\n";
  return kExitDiffers;
}
