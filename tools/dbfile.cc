// Reading a database file for the tools: the loader's walk in its lenient
// form, the loader's checks of names with every fault collected, and the
// offsets of every text so that fields are read in place.
#include "tools/dbfile.h"

#include "nicksys/eaddrlist.h"
#include "tools/toolio.h"

// Examine turns the raw image into tables that the accessors read through: it walks the layout,
// collects problems and, when the image is whole, records where each text starts and checks the
// names. Open only feeds it a file. The offsets refer to bytes_, so that buffer must not change
// until the next Examine. Whether the library would accept the image is settled last, from the
// collected problems.
const char* const kRecordTextNames[kRecordTextCount] = {
    "title", "titletv", "ugroup", "address", "pass", "info", "notes", "email", "unick"};
const char* const kGroupTextNames[kGroupTextCount] = {"title", "titletv", "info"};
const char* const kTimeNames[kTimeCount] = {"regtime", "identtime", "unidenttime"};

namespace {

bool IsFault(const ImageProblem& p) { return p.fault != ImageFault::kIpv4Tail; }

}  // namespace

// True says only that the bytes were read; loads() and whole() tell whether they are usable. On
// failure the earlier contents stay.
bool DbFile::Open(const std::string& path, std::string* error) {
  std::string bytes;
  // Sizes in the format are 32-bit: a larger file is no database.
  if (!ReadWholeFile(path, &bytes, error, 0xFFFFFFFFu)) return false;
  Examine(std::move(bytes));
  return true;
}

// Starts from a default object because the offset lists and problems_ are appended to. An empty
// image ends with loads() true but whole() false, so its fields must not be read.
void DbFile::Examine(std::string bytes) {
  *this = DbFile();
  bytes_ = std::move(bytes);
  if (bytes_.empty()) return;  // a new database: loads, with nothing in it
  ImageProblem cut;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data());
  whole_ = ReadImageLayout(data, static_cast<std::uint32_t>(bytes_.size()), &layout_, &cut,
                           &problems_);
  if (!whole_) problems_.push_back(cut);
  const std::uint32_t r = layout_.records;
  // A section read whole has a size; one the walk did not finish has none.
  if (r > 0 && layout_[ImageSection::kNames].size > 0) {
    names_.AppendPacked(SectionBytes(data, layout_, ImageSection::kNames), r);
    names_read_ = true;
  }
  if (whole_) {
    for (std::size_t k = 0; k < kRecordTextCount; ++k) {
      // Relies on the text sections following kTitle in ImageSection in the order of
      // kRecordTextNames.
      IndexTexts(static_cast<ImageSection>(static_cast<int>(ImageSection::kTitle) + k), r,
                 &record_text_[k]);
    }
    for (std::size_t k = 0; k < kGroupTextCount; ++k) {
      IndexTexts(static_cast<ImageSection>(static_cast<int>(ImageSection::kGtitle) + k),
                 layout_.groups, &group_text_[k]);
    }
    if (layout_.groups > 0) {
      group_names_.AppendPacked(SectionBytes(data, layout_, ImageSection::kGroupNames),
                                layout_.groups);
    }
    if (has_ranking()) IndexTexts(ImageSection::kRankNames, r, &rank_names_);
    eaddr_.at.reserve(r);
    std::uint32_t at = layout_[ImageSection::kEaddr].offset;
    for (std::uint32_t i = 0; i < r; ++i) {
      eaddr_.at.push_back(at);
      // Lists vary in length, so each start is known only once the list before it is sized.
      at += static_cast<std::uint32_t>(EaddrListSize(bytes_.data() + at));
    }
    CheckNames();
  }
  for (std::size_t k = 0; k < problems_.size(); ++k) {
    if (IsFault(problems_[k])) {
      first_fault_ = static_cast<std::ptrdiff_t>(k);
      break;
    }
  }
}

// Each entry starts one past the previous terminator: "ab", "" and "c" from offset 100 give 100,
// 103 and 104. strlen has no bound here, so the section must have been read whole.
void DbFile::IndexTexts(ImageSection s, std::uint32_t count, Offsets* out) const {
  out->at.reserve(count);
  std::uint32_t at = layout_[s].offset;
  for (std::uint32_t k = 0; k < count; ++k) {
    out->at.push_back(at);
    at += static_cast<std::uint32_t>(std::strlen(bytes_.data() + at)) + 1;
  }
}

// Appends problems for record names, then ranking, then groups; the first fault in that order
// becomes first_fault(). Each index must be rebuilt before the searches that use it.
void DbFile::CheckNames() {
  ImageProblem unused;
  const std::uint32_t r = layout_.records;
  if (r > 0) {
    record_index_.Rebuild(names_);
    FindDuplicateNames(names_, record_index_, ImageSection::kNames, &unused, &problems_);
    if (layout_.sort_type != 0) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data());
      std::vector<std::uint32_t> rank_pos;  // MapRanking needs it; the tools read none
      ranking_mapped_ = MapRanking(SectionBytes(data, layout_, ImageSection::kRankNames), r,
                                   layout_[ImageSection::kRankNames].offset, names_,
                                   record_index_, &rank_record_, &rank_pos, &unused,
                                   &problems_);
    }
  }
  if (layout_.groups > 0) {
    group_index_.Rebuild(group_names_);
    FindDuplicateNames(group_names_, group_index_, ImageSection::kGroupNames, &unused,
                       &problems_);
  }
}

std::string_view DbFile::Eaddr(std::uint32_t i) const {
  const char* p = bytes_.data() + eaddr_.at[i];
  return std::string_view(p, EaddrListSize(p));
}

std::int32_t DbFile::FindRecord(std::string_view name) const {
  // The index is built only for a whole image with records.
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
  // Copied with memcpy because the section's offset need not be a multiple of 4.
  std::memcpy(&bits, bytes_.data() + layout_[ImageSection::kRankValues].offset + 4 * p, 4);
  return bits;
}
