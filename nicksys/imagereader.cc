// The walk over a database image and the checks of its names. Nothing here
// allocates except the vectors the callers ask to be filled.
#include "nicksys/imagereader.h"

#include <cstring>

#include "nicksys/eaddrlist.h"

namespace {

// Walks a database image once from front to back to find where each section lies, and checks names
// against an index. Run tests the magic, reads the counts and follows kImageSections, while Texts,
// Fixed and EaddrLists each move the shared pos_ past one section. A cut ends the walk with its
// place in *problem_; oddities that can be walked over go to lenient_ if given. FindDuplicateNames
// and MapRanking stop at the first fault, or collect them when given a vector.
class Walker {
 public:
  Walker(const std::uint8_t* data, std::uint32_t length, ImageLayout* layout,
         ImageProblem* problem, std::vector<ImageProblem>* lenient)
      : data_(data), length_(length), layout_(layout), problem_(problem),
        lenient_(lenient) {}

  bool Run();

 private:
  // Cannot wrap, because the bytes a step needs are checked before pos_ moves, so pos_ stays at or
  // below length_.
  std::uint32_t left() const { return length_ - pos_; }

  bool Cut(ImageSection s, std::uint32_t entry, std::uint32_t at) {
    problem_->fault = ImageFault::kCut;
    problem_->section = s;
    problem_->entry = entry;
    problem_->offset = at;
    return false;
  }
  void Begin(ImageSection s) { layout_->span[static_cast<std::size_t>(s)].offset = pos_; }
  // A section that is cut never gets here and keeps size 0, so the layout is complete only when
  // Run answers true.
  void End(ImageSection s) {
    ImageSpan& span = layout_->span[static_cast<std::size_t>(s)];
    span.size = pos_ - span.offset;
  }

  // `count` NUL-terminated texts.
  bool Texts(ImageSection s, std::uint32_t count) {
    Begin(s);
    for (std::uint32_t k = 0; k < count; ++k) {
      const void* nul = std::memchr(data_ + pos_, 0, left());
      if (nul == nullptr) return Cut(s, k, pos_);
      pos_ = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - data_) + 1;
    }
    End(s);
    return true;
  }
  // `count` values of `width` bytes; a cut reports the first value missing.
  bool Fixed(ImageSection s, std::uint64_t count, std::uint32_t width) {
    Begin(s);
    // The product needs 64 bits: 2^30 records of 120 four-byte values take 480 * 2^30 bytes, which
    // would be 0 in 32 bits and pass this test.
    if (count * width > left()) {
      // With 10 bytes left and width 4, two values are whole, so value 2 is reported at pos_ + 8.
      // The entry is a place in the slot-major run, not a record: with 3 records, value 4 is slot
      // 1 of record 1.
      const std::uint32_t whole = left() / width;
      return Cut(s, whole, pos_ + whole * width);
    }
    pos_ += static_cast<std::uint32_t>(count * width);
    End(s);
    return true;
  }
  bool EaddrLists(std::uint32_t count);

  const std::uint8_t* data_;
  std::uint32_t length_;
  ImageLayout* layout_;
  ImageProblem* problem_;
  std::vector<ImageProblem>* lenient_;
  std::uint32_t pos_ = 0;
};

bool Walker::EaddrLists(std::uint32_t count) {
  constexpr ImageSection s = ImageSection::kEaddr;
  Begin(s);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t start = pos_;
    if (left() == 0) return Cut(s, k, start);
    const unsigned n = data_[pos_];
    if (n > kEaddrSlots) {
      ImageProblem p{ImageFault::kEaddrCount, s, k, 0, start, n};
      if (lenient_ == nullptr) {
        *problem_ = p;
        return false;
      }
      // The walk goes on through all n entries, so pos_ still lands on the next list. Such a list
      // must not go to DecodeEaddrList, whose result has room for only kEaddrSlots entries.
      lenient_->push_back(p);
    }
    ++pos_;
    for (unsigned e = 0; e < n; ++e) {
      if (left() == 0) return Cut(s, k, start);
      if (data_[pos_] == kIpv4Marker) {
        if (left() < kIpv4EntrySize) return Cut(s, k, start);
        // An odd last byte is never refused, since the entry's length is fixed at six bytes
        // whatever it holds.
        const std::uint8_t tail = data_[pos_ + kIpv4EntrySize - 1];
        if (tail != 0 && lenient_ != nullptr) {
          lenient_->push_back(ImageProblem{ImageFault::kIpv4Tail, s, k, e, pos_, tail});
        }
        pos_ += kIpv4EntrySize;
      } else {
        const void* nul = std::memchr(data_ + pos_, 0, left());
        if (nul == nullptr) return Cut(s, k, start);
        pos_ = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - data_) + 1;
      }
    }
  }
  End(s);
  return true;
}

bool Walker::Run() {
  *layout_ = ImageLayout{};
  *problem_ = ImageProblem{};
  // The length is tested first so that memcmp stays inside the image; a file shorter than the
  // magic counts as kBadMagic, not kCut.
  if (length_ < kImageMagicSize || std::memcmp(data_, kImageMagic, kImageMagicSize) != 0) {
    problem_->fault = ImageFault::kBadMagic;
    return false;
  }
  if (length_ < kImageHeaderSize) return Cut(ImageSection::kHeader, 0, 0);
  std::uint32_t header[3];
  std::memcpy(header, data_ + kImageMagicSize, sizeof header);
  layout_->records = header[0];
  layout_->groups = header[1];
  layout_->sort_type = static_cast<std::int32_t>(header[2]);
  layout_->span[0] = ImageSpan{0, kImageHeaderSize};
  pos_ = kImageHeaderSize;

  // Every section the counts call for, in the table's order.
  const std::uint32_t r = layout_->records;
  const std::uint32_t g = layout_->groups;
  for (const SectionFormat& f : kImageSections) {
    if (f.kind == SectionKind::kHeader || !SectionPresent(f, r, g, layout_->sort_type)) continue;
    const std::uint32_t n = SectionEntries(f, r, g);
    bool whole = false;
    switch (f.kind) {
      case SectionKind::kTexts: whole = Texts(f.section, n); break;
      case SectionKind::kEaddrLists: whole = EaddrLists(n); break;
      case SectionKind::kValues: whole = Fixed(f.section, std::uint64_t{n} * f.slots, f.width); break;
      case SectionKind::kHeader: break;
    }
    if (!whole) return false;
  }
  // Absent sections sit where they would begin, with size 0.
  for (std::size_t s = 1; s < kImageSectionCount; ++s) {
    // Size 0 means absent here, as a present section has at least one entry of at least one byte.
    // Going upward, each offset builds on one already settled: with sort type 0, both ranking
    // sections sit at 44, where the record names begin.
    if (layout_->span[s].size == 0) {
      layout_->span[s].offset = layout_->span[s - 1].offset + layout_->span[s - 1].size;
    }
  }
  layout_->end = pos_;
  return true;
}

}  // namespace

const char* ImageSectionName(ImageSection section) {
  const auto i = static_cast<std::size_t>(section);
  return i < kImageSectionCount ? kImageSections[i].name : "?";
}

bool ReadImageLayout(const std::uint8_t* data, std::uint32_t length,
                     ImageLayout* layout, ImageProblem* problem,
                     std::vector<ImageProblem>* lenient) {
  return Walker(data, length, layout, problem, lenient).Run();
}

bool FindDuplicateNames(const TextColumn& names, const NameIndex& index,
                        ImageSection section, ImageProblem* problem,
                        std::vector<ImageProblem>* all) {
  // The index maps each folded name to its first entry, so any entry that
  // it does not map to itself repeats that first one.
  bool ok = true;
  const ImageFault fault = (section == ImageSection::kGroupNames)
                               ? ImageFault::kDuplicateGroup
                               : ImageFault::kDuplicateName;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For "Ann", "bob", "ANN", entry 2 finds 0 and is reported as repeating entry 0.
    const std::int32_t first = index.Find(names.Text(i), names);
    if (first == static_cast<std::int32_t>(i)) continue;
    const ImageProblem p{fault, section, static_cast<std::uint32_t>(i),
                         static_cast<std::uint32_t>(first), 0, 0};
    ok = false;
    if (all == nullptr) {
      *problem = p;
      return false;
    }
    all->push_back(p);
  }
  return ok;
}

// Fills two inverse maps, rank to record and record to rank; they are usable only when the answer
// is true. REQUIRES: rank_names holds `count` NUL-terminated texts, since strlen below has no
// other bound.
bool MapRanking(std::string_view rank_names, std::uint32_t count,
                std::uint32_t offset, const TextColumn& names,
                const NameIndex& index, std::vector<std::uint32_t>* rank_record,
                std::vector<std::uint32_t>* rank_pos, ImageProblem* problem,
                std::vector<ImageProblem>* all) {
  rank_record->assign(count, 0);
  rank_pos->assign(count, count);  // count = not ranked yet
  bool ok = true;
  const char* name = rank_names.data();
  for (std::uint32_t p = 0; p < count; ++p) {
    const std::size_t n = std::strlen(name);
    const std::uint32_t at = offset + static_cast<std::uint32_t>(name - rank_names.data());
    const std::string_view text(name, n);
    name += n + 1;
    const std::int32_t i = index.Find(text, names);
    ImageProblem fault{ImageFault::kNone, ImageSection::kRankNames, p, 0, at, 0};
    if (i == NameIndex::kNoIndex) {
      fault.fault = ImageFault::kRankUnknown;
    } else if (names.Text(static_cast<std::size_t>(i)) != text) {
      // The index ignores case, so the exact spelling is compared here. The record stays unranked
      // and, unless another rank names it exactly, is also reported missing.
      fault.fault = ImageFault::kRankCase;
      fault.other = static_cast<std::uint32_t>(i);
    } else if ((*rank_pos)[i] != count) {
      fault.fault = ImageFault::kRankTwice;
      fault.other = (*rank_pos)[i];
    } else {
      (*rank_record)[p] = static_cast<std::uint32_t>(i);
      (*rank_pos)[i] = p;
      continue;
    }
    ok = false;
    if (all == nullptr) {
      *problem = fault;
      return false;
    }
    all->push_back(fault);
  }
  // Reached with a fault only when `all` is given, so it can be used unchecked. Without faults
  // nothing can be missing, as `count` different records fill `count` ranks. Ranks a, a, b over
  // records a, b, c give kRankTwice for rank 1, then kRankMissing for record 2.
  if (!ok) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if ((*rank_pos)[i] == count) {
        all->push_back(ImageProblem{ImageFault::kRankMissing, ImageSection::kRankNames, i, 0,
                                    offset, 0});
      }
    }
  }
  return ok;
}
