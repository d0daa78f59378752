// The walk over a database image and the checks of its names.
#include "nicksys/imagereader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "nicksys/eaddrlist.h"
#include "nicksys/textscan.h"

// The fewest bytes a record or a group takes in the file.
constexpr std::uint64_t kMinRecordBytes = MinEntryBytes(SectionOwner::kRecords);
constexpr std::uint64_t kMinGroupBytes = MinEntryBytes(SectionOwner::kGroups);

// Records the fault and returns false, so that a caller can note a cut and leave in one statement.
// `other` and `value` keep the zeros that Header gave them.
template <typename Bytes>
bool BasicImageWalk<Bytes>::Cut(ImageSection s, std::uint32_t entry, std::uint32_t at) {
  problem_.fault = ImageFault::kCut;
  problem_.section = s;
  problem_.entry = entry;
  problem_.offset = at;
  return false;
}

template <typename Bytes>
bool BasicImageWalk<Bytes>::Header() {
  // Only the layout and the problem start afresh here; `next_` and `whole_` keep their values, so
  // a second pass over an image takes a new walk object.
  layout_ = ImageLayout{};
  problem_ = ImageProblem{};
  const std::uint32_t length = image_.length();
  char magic[kImageMagicSize] = {};
  // Checked before CopyOut, so that no byte past the end is asked for. A file too short for the
  // magic counts as foreign, not as cut; kCut is for one that has the magic but not all of its
  // counts.
  if (length < kImageMagicSize) {
    problem_.fault = ImageFault::kBadMagic;
    return false;
  }
  image_.CopyOut(0, kImageMagicSize, magic);
  if (std::memcmp(magic, kImageMagic, kImageMagicSize) != 0) {
    problem_.fault = ImageFault::kBadMagic;
    return false;
  }
  if (length < kImageHeaderSize) return Cut(ImageSection::kHeader, 0, 0);
  std::uint32_t header[3] = {};
  image_.CopyOut(kImageMagicSize, sizeof header, header);
  layout_.records = header[0];
  layout_.groups = header[1];
  layout_.sort_type = static_cast<std::int32_t>(header[2]);
  layout_.span[0] = ImageSpan{0, kImageHeaderSize};
  pos_ = kImageHeaderSize;
  // The minimum sizes are 64-bit, so the products of two 32-bit counts do not wrap, and `length -
  // pos_` cannot go below zero after the check above. Counts that do not fit still answer true:
  // the walk then goes on to find the exact place of the cut.
  counts_fit_ = layout_.records * kMinRecordBytes + layout_.groups * kMinGroupBytes <=
                length - pos_;
  return true;
}

template <typename Bytes>
const SectionFormat* BasicImageWalk<Bytes>::Next(std::vector<std::uint32_t>* starts) {
  if (starts != nullptr) starts->clear();
  const std::uint32_t r = layout_.records;
  const std::uint32_t g = layout_.groups;
  // `next_` equal to kImageSectionCount means that the rows are used up but the layout is not
  // closed yet; one more means that the walk is over, whole or not, so further calls fall through
  // to null.
  while (next_ < kImageSectionCount) {
    const SectionFormat& f = kImageSections[next_++];
    if (!SectionPresent(f, r, g, layout_.sort_type)) continue;
    const std::uint32_t n = SectionEntries(f, r, g);
    // Only counts the file can hold get room for their starts ahead.
    std::vector<std::uint32_t>* keep = counts_fit_ ? starts : nullptr;
    if (keep != nullptr && f.kind != SectionKind::kValues) keep->reserve(n);
    bool whole = false;
    switch (f.kind) {
      case SectionKind::kTexts: whole = Texts(f.section, n, keep); break;
      case SectionKind::kEaddrLists: whole = EaddrLists(n, keep); break;
      // Widened before the multiplication, since entries times slots may pass 32 bits.
      case SectionKind::kValues: whole = Values(f.section, std::uint64_t{n} * f.slots, f.width); break;
      case SectionKind::kHeader: break;
    }
    if (!whole) {
      next_ = kImageSectionCount + 1;  // a fault ends the walk
      return nullptr;
    }
    return &f;
  }
  if (next_ == kImageSectionCount) {
    // Absent sections sit where they would begin, with size 0.
    for (std::size_t s = 1; s < kImageSectionCount; ++s) {
      if (layout_.span[s].size == 0) {
        layout_.span[s].offset = layout_.span[s - 1].offset + layout_.span[s - 1].size;
      }
    }
    layout_.end = pos_;
    whole_ = true;
    ++next_;
  }
  return nullptr;
}

// Takes `count` NUL-ended texts from `pos_`, alternating between a fast pass over the chunk at
// hand and a single search for the text that the chunk does not hold to its end.
template <typename Bytes>
bool BasicImageWalk<Bytes>::Texts(ImageSection s, std::uint32_t count, std::vector<std::uint32_t>* starts) {
  layout_.span[static_cast<std::size_t>(s)].offset = pos_;
  std::uint32_t k = 0;
  while (k < count) {
    // As many as lie wholly in this chunk, then the one across its end.
    const std::string_view piece = image_.Piece(pos_);
    // Goes in as the number of texts wanted and comes back as the number still missing. With
    // `count` 10 and `k` 4 it starts at 6; if five are taken it returns as 1, and `k` becomes 9.
    std::uint32_t want = count - k;
    std::size_t used = 0;
    if (starts != nullptr) {
      // The callback's offsets count from the start of the piece, so the piece's place in the file
      // is added to each.
      const std::uint32_t base = pos_;
      used = TakeTexts(piece.data(), piece.size(), &want, [&](std::size_t at) {
        starts->push_back(base + static_cast<std::uint32_t>(at));
      });
    } else {
      used = SkipTexts(piece.data(), piece.size(), &want);
    }
    k = count - want;
    pos_ += static_cast<std::uint32_t>(used);
    if (k == count) break;
    const std::uint32_t end = image_.FindNul(pos_);
    // FindNul answers the image's length when there is no NUL left. The start is recorded only
    // after this check, so `starts` holds no text that is cut.
    if (end == image_.length()) return Cut(s, k, pos_);
    if (starts != nullptr) starts->push_back(pos_);
    pos_ = end + 1;
    ++k;
  }
  ImageSpan& span = layout_.span[static_cast<std::size_t>(s)];
  span.size = pos_ - span.offset;
  return true;
}

template <typename Bytes>
bool BasicImageWalk<Bytes>::EaddrLists(std::uint32_t count, std::vector<std::uint32_t>* starts) {
  constexpr ImageSection s = ImageSection::kEaddr;
  layout_.span[static_cast<std::size_t>(s)].offset = pos_;
  std::uint32_t k = 0;
  while (k < count) {
    // The fast measure gives sizes alone. A report also needs the odd counts and IPv4 tails, so
    // with `lenient_` set each list goes through ListAt.
    if (lenient_ == nullptr) {
      // The lists that lie wholly in this chunk at the measure's pace.
      const std::string_view piece = image_.Piece(pos_);
      const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
      std::size_t used = 0;
      for (; k < count; ++k) {
        const std::size_t n = MeasureEaddrList(p + used, piece.size() - used);
        // Zero cannot be the size of a real list, as even an empty one takes its count byte.
        // ListAt then finds out whether the list crosses a chunk's end, is cut or has a bad count.
        if (n == 0) break;
        if (starts != nullptr) starts->push_back(pos_ + static_cast<std::uint32_t>(used));
        used += n;
      }
      pos_ += static_cast<std::uint32_t>(used);
      if (k == count) break;
    }
    // One list across a chunk's end, a fault, or any list of a report.
    std::uint32_t size = 0;
    // ListAt leaves `pos_` at the list's first byte, so the start can still be recorded before the
    // position moves on.
    if (!ListAt(k, &size)) return false;
    if (starts != nullptr) starts->push_back(pos_);
    pos_ += size;
    ++k;
  }
  ImageSpan& span = layout_.span[static_cast<std::size_t>(s)];
  span.size = pos_ - span.offset;
  return true;
}

// A list is a count byte and then that many entries, each either an IPv4 entry of fixed size
// behind its marker or a NUL-ended text. One IPv4 entry and a text of nine characters give 1 + 6 +
// 10 = 17 bytes. A cut anywhere inside is reported at the list's start.
template <typename Bytes>
bool BasicImageWalk<Bytes>::ListAt(std::uint32_t k, std::uint32_t* size) {
  constexpr ImageSection s = ImageSection::kEaddr;
  const std::uint32_t length = image_.length();
  const std::uint32_t start = pos_;
  if (start >= length) return Cut(s, k, start);
  const unsigned n = image_.At(start);
  if (n > kEaddrSlots) {
    const ImageProblem p{ImageFault::kEaddrCount, s, k, 0, start, n};
    if (lenient_ == nullptr) {
      problem_ = p;
      return false;
    }
    lenient_->push_back(p);
  }
  std::uint32_t at = start + 1;
  for (unsigned e = 0; e < n; ++e) {
    if (at >= length) return Cut(s, k, start);
    if (image_.At(at) == kIpv4Marker) {
      // Written as a subtraction because `at` is below `length` here, whereas adding the entry's
      // size to `at` could wrap near the 32-bit limit.
      if (length - at < kIpv4EntrySize) return Cut(s, k, start);
      const std::uint8_t tail = image_.At(at + kIpv4EntrySize - 1);
      if (tail != 0 && lenient_ != nullptr) {
        // For this fault `other` is the entry's index within the list, and the offset is that of
        // the entry's marker, not of the odd byte.
        lenient_->push_back(ImageProblem{ImageFault::kIpv4Tail, s, k, e, at, tail});
      }
      at += kIpv4EntrySize;
    } else {
      const std::uint32_t end = image_.FindNul(at);
      if (end == length) return Cut(s, k, start);
      at = end + 1;
    }
  }
  *size = at - start;
  return true;
}

template <typename Bytes>
bool BasicImageWalk<Bytes>::Values(ImageSection s, std::uint64_t count, std::uint32_t width) {
  ImageSpan& span = layout_.span[static_cast<std::size_t>(s)];
  span.offset = pos_;
  const std::uint32_t left = image_.length() - pos_;
  // Compared in 64 bits, before anything is narrowed; once it passes, the product is at most
  // `left`, so the cast below loses nothing.
  if (count * width > left) {
    // The first value not wholly there is the one reported. With 10 bytes left and a width of 4,
    // that is value 2, at `pos_` + 8.
    const std::uint32_t whole = left / width;
    return Cut(s, whole, pos_ + whole * width);
  }
  pos_ += static_cast<std::uint32_t>(count * width);
  span.size = pos_ - span.offset;
  return true;
}

const char* ImageSectionName(ImageSection section) {
  const auto i = static_cast<std::size_t>(section);
  return i < kImageSectionCount ? kImageSections[i].name : "?";
}

// The members are defined in this file and the header declares these instances extern, so another
// byte source needs a line here and one there.
template class BasicImageWalk<ImageBytes>;
template class BasicImageWalk<ImageStream>;

// The names are searched for repeats only after Rebuild has refused them, so a file with unique
// names pays for one pass. The search relies on the index still holding the first entry of each
// name after that refusal.
bool IndexNames(const TextColumn& names, NameIndex* index, ImageSection section,
                ImageProblem* problem, std::vector<ImageProblem>* all) {
  if (index->Rebuild(names)) return true;
  FindDuplicateNames(names, *index, section, problem, all);
  return false;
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
    const std::int32_t first = index.Find(names.Text(i), names);
    // With "Bob", "Al", "BOB", entry 2 is found as 0 and reported as repeating it. A further "bob"
    // would also name entry 0, not entry 2.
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

bool MapRanking(const ImageBytes& image, const std::vector<std::uint32_t>& starts,
                const TextColumn& names, const NameIndex& index,
                std::vector<std::uint32_t>* rank_record, std::vector<std::uint32_t>* rank_pos,
                ImageProblem* problem, std::vector<ImageProblem>* all) {
  const auto count = static_cast<std::uint32_t>(starts.size());
  rank_record->assign(count, 0);
  rank_pos->assign(count, count);  // count = not ranked yet
  bool ok = true;
  // The names are looked up a batch at a time, so that the index can
  // overlap the lookups' cache misses.
  constexpr std::uint32_t kBatch = 256;
  // A key may be a view into `held` at the same place, so each key has its own string, which stays
  // untouched until the batch has been checked.
  std::string_view keys[kBatch];
  std::string held[kBatch];  // names that run across a chunk's end
  std::int32_t found[kBatch];
  for (std::uint32_t first = 0; first < count; first += kBatch) {
    const std::uint32_t m = std::min(kBatch, count - first);
    for (std::uint32_t k = 0; k < m; ++k) keys[k] = image.TextAt(starts[first + k], &held[k]);
    index.FindMany(keys, m, names, found);
    for (std::uint32_t k = 0; k < m; ++k) {
      const std::uint32_t p = first + k;
      const std::int32_t i = found[k];
      ImageProblem fault{ImageFault::kNone, ImageSection::kRankNames, p, 0, starts[p], 0};
      if (i == NameIndex::kNoIndex) {
        // The order of the tests matters: only a found index may be used on `names` and
        // `rank_pos`. The index folds letter case, hence the byte-for-byte comparison after it.
        fault.fault = ImageFault::kRankUnknown;
      } else if (names.Text(static_cast<std::size_t>(i)) != keys[k]) {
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
      // A faulty position leaves its `rank_record` at 0 and claims no record, so a record named
      // only in the wrong case is also listed as missing below.
      ok = false;
      if (all == nullptr) {
        *problem = fault;
        return false;
      }
      all->push_back(fault);
    }
  }
  // Reached with a fault only when `all` is set, since otherwise the first one has returned.
  // Without faults nothing can be missing: as many positions as records, all distinct, cover every
  // record.
  if (!ok) {
    // A missing record has no byte of its own, so it is reported at the first ranking name.
    const std::uint32_t offset = starts.empty() ? 0 : starts[0];
    for (std::uint32_t i = 0; i < count; ++i) {
      if ((*rank_pos)[i] == count) {
        all->push_back(ImageProblem{ImageFault::kRankMissing, ImageSection::kRankNames, i, 0,
                                    offset, 0});
      }
    }
  }
  return ok;
}

bool MapRanking(std::string_view rank_names, std::uint32_t count,
                std::uint32_t offset, const TextColumn& names,
                const NameIndex& index, std::vector<std::uint32_t>* rank_record,
                std::vector<std::uint32_t>* rank_pos, ImageProblem* problem,
                std::vector<ImageProblem>* all) {
  // The walk's offsets count within these names; the problems' from the
  // file's first byte, `offset` bytes before them.
  const ImageBytes image(reinterpret_cast<const std::uint8_t*>(rank_names.data()),
                         static_cast<std::uint32_t>(rank_names.size()));
  std::vector<std::uint32_t> starts;
  starts.reserve(count);
  for (std::uint32_t p = 0, at = 0; p < count; ++p) {
    starts.push_back(at);
    // strlen needs `count` texts in `rank_names`, each with its NUL; nothing here checks the
    // view's size.
    at += static_cast<std::uint32_t>(std::strlen(rank_names.data() + at)) + 1;
  }
  // `all` may already hold problems from earlier checks, whose offsets must stay as they are. Only
  // those appended from here on are moved: with `offset` 500, a fault at 12 becomes 512.
  const std::size_t before = all != nullptr ? all->size() : 0;
  const bool ok = MapRanking(image, starts, names, index, rank_record, rank_pos, problem, all);
  if (!ok && all == nullptr) problem->offset += offset;
  for (std::size_t k = before; all != nullptr && k < all->size(); ++k) (*all)[k].offset += offset;
  return ok;
}
