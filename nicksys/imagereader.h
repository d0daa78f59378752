// The one walk over a database image (FORMAT.md): where each section and
// each of its entries lies, and, for a file that does not load, the first
// reason with its byte offset; then the checks of its names and ranking.
// KNickSysFile's loader and the operator tools both take their sections,
// counts and faults from here, so they cannot disagree on a file.
#ifndef NICKSYS_NICKSYS_IMAGEREADER_H_
#define NICKSYS_NICKSYS_IMAGEREADER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "nicksys/imagebytes.h"
#include "nicksys/imageformat.h"
#include "nicksys/nameindex.h"
#include "nicksys/textcolumn.h"

// The section's name as FORMAT.md gives it ("record names", "title", ...).
const char* ImageSectionName(ImageSection section);

struct ImageSpan {
  std::uint32_t offset = 0;  // first byte
  std::uint32_t size = 0;    // bytes; 0 for a section that is absent
};

struct ImageLayout {
  std::uint32_t records = 0;
  std::uint32_t groups = 0;
  std::int32_t sort_type = 0;
  ImageSpan span[kImageSectionCount];
  std::uint32_t end = 0;  // first byte after the last section

  const ImageSpan& operator[](ImageSection s) const {
    return span[static_cast<std::size_t>(s)];
  }
};

// Why an image does not load, or (kIpv4Tail) what else is odd about it.
enum class ImageFault : std::uint8_t {
  kNone,
  kBadMagic,        // the first 32 bytes are not the magic
  kCut,             // the file ends inside `section`, at its text or list
                    // `entry` (a record or group), or before its value
                    // `entry` (counted over the slot-major section)
  kEaddrCount,      // record `entry` has an eaddress count `value` above 10
  kDuplicateName,   // record `entry` has the name of record `other` (folded)
  kDuplicateGroup,  // group `entry` has the name of group `other` (folded)
  kRankUnknown,     // ranking position `entry` names no record
  kRankCase,        // position `entry` names record `other` in other letter case
  kRankTwice,       // position `entry` names the record of position `other`
  kRankMissing,     // record `entry` is at no ranking position (reported
                    // only where every fault is collected)
  kIpv4Tail,        // record `entry`: an IPv4 entry whose sixth byte is `value`,
                    // not 0 (loads: such an entry is six bytes all the same)
};

struct ImageProblem {
  ImageFault fault = ImageFault::kNone;
  ImageSection section = ImageSection::kHeader;
  std::uint32_t entry = 0;   // record, group or ranking position
  std::uint32_t other = 0;   // the earlier record, group or position
  std::uint32_t offset = 0;  // byte of the file where the problem starts
  std::uint32_t value = 0;   // the eaddress count, the IPv4 entry's last byte
};

// Walks the header and then, section by section in file order, every
// section that the counts call for, over the bytes of an image in one piece
// (ImageWalk) or of a file streamed in blocks (StreamWalk): both read
// forward only. Without `lenient` the walk stops at the
// first cut, foreign magic or eaddress count above 10; with it (for
// reports) such counts are appended to `lenient` and the walk reads their
// entries by the same rule and goes on, and IPv4 entries with a non-zero
// sixth byte are appended there too. Bytes after the last section are not
// looked at.
template <typename Bytes>
class BasicImageWalk {
 public:
  explicit BasicImageWalk(const Bytes& image, std::vector<ImageProblem>* lenient = nullptr)
      : image_(image), lenient_(lenient) {}

  // The magic and the counts: false, with problem(), for a foreign magic
  // or a header cut short.
  bool Header();
  // Whether the bytes after the header can hold the fewest bytes the counts
  // call for; when not, the walk is sure to be cut, and records no starts.
  bool CountsFit() const { return counts_fit_; }
  // Measures the next section that the counts call for and answers its
  // row of kImageSections. For a section of texts or eaddress lists,
  // `*starts` (when not null) is set to the offset of each entry while
  // CountsFit(); it is emptied otherwise. Null after the last section (then
  // whole()) or at a fault (problem()). REQUIRES: Header() succeeded.
  const SectionFormat* Next(std::vector<std::uint32_t>* starts);

  bool whole() const { return whole_; }
  const ImageLayout& layout() const { return layout_; }
  const ImageProblem& problem() const { return problem_; }

 private:
  bool Cut(ImageSection s, std::uint32_t entry, std::uint32_t at);
  bool Texts(ImageSection s, std::uint32_t count, std::vector<std::uint32_t>* starts);
  bool EaddrLists(std::uint32_t count, std::vector<std::uint32_t>* starts);
  // The eaddress list `k` at the position, byte by byte: its size into
  // `*size`, or false at a cut or (strictly) a count above 10.
  bool ListAt(std::uint32_t k, std::uint32_t* size);
  bool Values(ImageSection s, std::uint64_t count, std::uint32_t width);

  const Bytes& image_;
  std::vector<ImageProblem>* lenient_;
  ImageLayout layout_;
  ImageProblem problem_;
  std::uint32_t pos_ = 0;
  std::size_t next_ = 1;  // row of kImageSections that Next looks at
  bool counts_fit_ = false;
  bool whole_ = false;
};

using ImageWalk = BasicImageWalk<ImageBytes>;
using StreamWalk = BasicImageWalk<ImageStream>;
extern template class BasicImageWalk<ImageBytes>;
extern template class BasicImageWalk<ImageStream>;

// Builds `index` from `names` and answers whether the names are unique
// (ASCII letters folded); when not, the repeats as FindDuplicateNames
// gives them.
bool IndexNames(const TextColumn& names, NameIndex* index, ImageSection section,
                ImageProblem* problem, std::vector<ImageProblem>* all = nullptr);

// Records whose names repeat an earlier record's (ASCII letters folded),
// given `index` rebuilt from `names`: false with the first in `*problem`
// (section `section`, offsets left 0), or, with `all`, every one appended.
bool FindDuplicateNames(const TextColumn& names, const NameIndex& index,
                        ImageSection section, ImageProblem* problem,
                        std::vector<ImageProblem>* all = nullptr);

// Maps the ranking names (the texts of `image` at `starts`, one a
// position) to the records of `names`, looked up in `index`: each must be
// a record's name byte for byte, and no record may appear twice. True with
// `rank_record` (record at each position) and `rank_pos` (position of each
// record) filled; false at the first fault, or with `all`, after appending
// every fault and then every record left unranked. REQUIRES: as many
// positions as records.
bool MapRanking(const ImageBytes& image, const std::vector<std::uint32_t>& starts,
                const TextColumn& names, const NameIndex& index,
                std::vector<std::uint32_t>* rank_record, std::vector<std::uint32_t>* rank_pos,
                ImageProblem* problem, std::vector<ImageProblem>* all = nullptr);
// The same for `count` texts back to back in `rank_names`, which begin at
// byte `offset` of the file.
bool MapRanking(std::string_view rank_names, std::uint32_t count,
                std::uint32_t offset, const TextColumn& names,
                const NameIndex& index, std::vector<std::uint32_t>* rank_record,
                std::vector<std::uint32_t>* rank_pos, ImageProblem* problem,
                std::vector<ImageProblem>* all = nullptr);

#endif  // NICKSYS_NICKSYS_IMAGEREADER_H_
