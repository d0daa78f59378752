// Reading a database file for the tools: the loader's walk in its lenient
// form, which gives the offset of every text so that fields are read in
// place, and the loader's checks of names with every fault collected.
#include "tools/dbfile.h"

#include "nicksys/eaddrlist.h"
#include "tools/toolio.h"

// Turns the bytes of a database file into offsets and name indexes, through which fields are read
// in place. Open reads the file and hands its bytes to Examine, which resets the object, walks the
// sections and keeps where their texts start. CheckNames then builds the indexes and maps the
// ranking, but only after a whole walk, so lookups by name answer kNoIndex without one. The
// offsets refer to bytes_, which must not change while they are in use.
const char* const kRecordTextNames[kRecordTextCount] = {
    "title", "titletv", "ugroup", "address", "pass", "info", "notes", "email", "unick"};
const char* const kGroupTextNames[kGroupTextCount] = {"title", "titletv", "info"};
const char* const kTimeNames[kTimeCount] = {"regtime", "identtime", "unidenttime"};

namespace {

bool IsFault(const ImageProblem& p) { return p.fault != ImageFault::kIpv4Tail; }

}  // namespace

bool DbFile::Open(const std::string& path, std::string* error) {
  std::string bytes;
  // Sizes in the format are 32-bit: a larger file is no database.
  if (!ReadWholeFile(path, &bytes, error, 0xFFFFFFFFu)) return false;
  Examine(std::move(bytes));
  return true;
}

void DbFile::Examine(std::string bytes) {
  *this = DbFile();
  // The bytes must be in their final place before image points at them: moving a short string can
  // move its characters too.
  bytes_ = std::move(bytes);
  // With no problem recorded loads() is true here, yet whole() stays false, so neither may stand
  // in for the other.
  if (bytes_.empty()) return;  // a new database: loads, with nothing in it
  const ImageBytes image(reinterpret_cast<const std::uint8_t*>(bytes_.data()),
                         static_cast<std::uint32_t>(bytes_.size()));
  ImageWalk walk(image, &problems_);
  if (walk.Header()) {
    const ImageLayout& layout = walk.layout();
    std::vector<std::uint32_t> starts;
    while (const SectionFormat* f = walk.Next(&starts)) {
      const auto s = static_cast<int>(f->section);
      const std::string_view section(bytes_.data() + layout[f->section].offset,
                                     layout[f->section].size);
      if (f->section == ImageSection::kNames) {
        names_.AppendPacked(section, layout.records);
        names_read_ = true;  // a cut after them leaves them readable
      } else if (f->section == ImageSection::kGroupNames) {
        group_names_.AppendPacked(section, layout.groups);
      } else if (f->section == ImageSection::kRankNames) {
        // The swap takes the offsets without copying them and hands starts the member's vector,
        // which the reset left empty.
        rank_names_.at.swap(starts);
      } else if (f->section == ImageSection::kEaddr) {
        eaddr_.at.swap(starts);
      } else if (s >= static_cast<int>(ImageSection::kTitle) &&
                 s <= static_cast<int>(ImageSection::kUnick)) {
        // The slot is the distance from kTitle, so kTitle gives 0 and the enumerators up to kUnick
        // must stay consecutive, in the order of kRecordTextNames.
        record_text_[s - static_cast<int>(ImageSection::kTitle)].at.swap(starts);
      } else if (s >= static_cast<int>(ImageSection::kGtitle) &&
                 s <= static_cast<int>(ImageSection::kGinfo)) {
        group_text_[s - static_cast<int>(ImageSection::kGtitle)].at.swap(starts);
      }
    }
  }
  // Taken even when the walk failed, so records() may be above 0 while whole_ is false.
  layout_ = walk.layout();
  whole_ = walk.whole();
  if (!whole_) problems_.push_back(walk.problem());
  if (whole_) CheckNames(image);
  // Notes are passed over: a note followed by a fault gives first_fault_ 1, and notes alone leave
  // it at -1.
  for (std::size_t k = 0; k < problems_.size(); ++k) {
    if (IsFault(problems_[k])) {
      first_fault_ = static_cast<std::ptrdiff_t>(k);
      break;
    }
  }
}

void DbFile::CheckNames(const ImageBytes& image) {
  ImageProblem unused;
  if (layout_.records > 0) {
    IndexNames(names_, &record_index_, ImageSection::kNames, &unused, &problems_);
    if (layout_.sort_type != 0) {
      std::vector<std::uint32_t> rank_pos;  // MapRanking needs it; the tools read none
      // Needs record_index_, so the names must be indexed first.
      ranking_mapped_ = MapRanking(image, rank_names_.at, names_, record_index_, &rank_record_,
                                   &rank_pos, &unused, &problems_);
    }
  }
  if (layout_.groups > 0) {
    IndexNames(group_names_, &group_index_, ImageSection::kGroupNames, &unused, &problems_);
  }
}

std::string_view DbFile::Eaddr(std::uint32_t i) const {
  const char* p = bytes_.data() + eaddr_.at[i];
  return std::string_view(p, EaddrListSize(p));
}

std::int32_t DbFile::FindRecord(std::string_view name) const {
  // The index is built only for a whole file with records; this keeps other files from reaching
  // it.
  if (!whole_ || records() == 0) return kNoIndex;
  return record_index_.Find(name, names_);
}

std::int32_t DbFile::FindGroup(std::string_view name) const {
  if (!whole_ || groups() == 0) return kNoIndex;
  return group_index_.Find(name, group_names_);
}

float DbFile::RankValue(std::uint32_t p) const { return std::bit_cast<float>(RankValueBits(p)); }

std::uint32_t DbFile::RankValueBits(std::uint32_t p) const {
  std::uint32_t bits;
  // Copied bytewise because the section may start at an offset that is not a multiple of 4.
  // Position 3 lies 12 bytes into it.
  std::memcpy(&bits, bytes_.data() + layout_[ImageSection::kRankValues].offset + 4 * p, 4);
  return bits;
}
