// The database file that import builds: its sections held sparsely and
// written in file order.
#include "tools/importimage.h"

#include "nicksys/eaddrlist.h"
#include "tools/toolio.h"

// Collects records, groups and ranking positions in columns, then writes them out as one file.
// Each Add method of the image first totals the bytes its entry will take in the file and asks
// Fits, and only then appends to its columns, so a refused entry leaves them all unchanged. An
// entry's number is its place in the name column, and the sparse columns store that number beside
// the values they keep. WriteTo needs it to fill the gaps with zeros.
void SparseEntries::Add(std::uint32_t entry, std::string_view bytes) {
  if (bytes.size() == 1 && bytes[0] == '\0') return;
  bytes_.append(bytes);
  entries_.push_back(entry);
  // Adding "ab", "" and "c" with their NULs as entries 0, 1 and 2 leaves entries_ {0, 2} and ends_
  // {3, 5}. The 32-bit ends suffice because Fits has bounded the whole file first.
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

namespace {

// Bytes of a text entry: the text and its NUL.
std::uint64_t TextBytes(const std::string& text) { return text.size() + 1; }

// The bytes of one entry of `owner` in its sections of fixed-size values.
constexpr std::uint64_t ValueBytes(SectionOwner owner) {
  std::uint64_t n = 0;
  for (const SectionFormat& f : kImageSections) {
    // Widening before the multiplication keeps the product in 64 bits. Text sections are left out
    // because their size varies, so the callers add those bytes themselves.
    if (f.owner == owner && f.kind == SectionKind::kValues) n += std::uint64_t{f.slots} * f.width;
  }
  return n;
}

// Hands the file's bytes to the output, which buffers them.
struct OutputSink {
  Output& out;
  void Put(const void* p, std::size_t n) {
    out.Write(std::string_view(static_cast<const char*>(p), n));
  }
};

template <typename Sink>
void PutColumn(const TextColumn& column, Sink& sink) {
  for (std::size_t i = 0; i < column.size(); ++i) {
    const std::string_view v = column.View(i);
    sink.Put(v.data(), v.size());
  }
}

}  // namespace

bool ImportImage::Fits(std::uint64_t more) const {
  return kImageHeaderSize + record_bytes_ + group_bytes_ + rank_bytes_ + more <= kMaxFileBytes;
}

bool ImportImage::AddRecord(const ImportRecord& r) {
  // The eaddress list already holds its count byte, so it gets no extra byte as a text does. Empty
  // texts still count 1, since the file holds their NUL even though SparseEntries doesn't store
  // it.
  std::uint64_t bytes = TextBytes(r.name) + r.eaddr.size();
  for (const std::string& t : r.text) bytes += TextBytes(t);
  bytes += ValueBytes(SectionOwner::kRecords);
  if (!Fits(bytes)) return false;
  // Taken before the name is pushed, because records() is the size of names_ and would then be one
  // too high.
  const std::uint32_t e = records();
  names_.PushBack(std::string_view(r.name.c_str(), r.name.size() + 1));
  unread_names_.push_back(!r.name_read);
  for (std::size_t k = 0; k < kRecordTextCount; ++k) {
    text_[k].Add(e, std::string_view(r.text[k].c_str(), r.text[k].size() + 1));
  }
  eaddr_.Add(e, r.eaddr);
  for (std::size_t k = 0; k < kTimeCount; ++k) times_[k].Add(e, &r.times[k]);
  stats_.Add(e, r.stats);
  set_.Add(e, r.set);
  lockset_.Add(e, r.lockset);
  priv_.Add(e, r.priv);
  record_bytes_ += bytes;
  return true;
}

bool ImportImage::AddGroup(const ImportGroup& g) {
  std::uint64_t bytes = TextBytes(g.name);
  for (const std::string& t : g.text) bytes += TextBytes(t);
  bytes += ValueBytes(SectionOwner::kGroups);
  if (!Fits(bytes)) return false;
  const std::uint32_t e = groups();
  group_names_.PushBack(std::string_view(g.name.c_str(), g.name.size() + 1));
  unread_group_names_.push_back(!g.name_read);
  for (std::size_t k = 0; k < kGroupTextCount; ++k) {
    gtext_[k].Add(e, std::string_view(g.text[k].c_str(), g.text[k].size() + 1));
  }
  gset_.Add(e, g.gset);
  gpriv_.Add(e, g.gpriv);
  group_bytes_ += bytes;
  return true;
}

bool ImportImage::AddRankPosition(std::string_view name, bool plain, std::uint32_t value_bits) {
  // "Bob" takes 3 + 1 + 4 = 8 bytes.
  const std::uint64_t bytes = name.size() + 1 + sizeof value_bits;
  if (!Fits(bytes)) return false;
  rank_names_.append(name);
  // CheckNames finds the names again by splitting at these NULs.
  rank_names_.push_back('\0');
  rank_plain_.push_back(plain);
  rank_values_.push_back(value_bits);
  rank_bytes_ += bytes;
  return true;
}

void ImportImage::WriteTo(Output& out) const {
  const std::uint32_t r = records();
  const std::uint32_t g = groups();
  OutputSink sink{out};
  // The array index of a section is its distance from the first of its run, so the enumerators
  // must stay consecutive and in array order.
  auto nth = [](ImageSection s, ImageSection first) {
    return static_cast<std::size_t>(s) - static_cast<std::size_t>(first);
  };
  auto put = [&](const void* p, std::size_t n) { sink.Put(p, n); };
  auto section = [&](const SectionFormat& f, auto&) {
    switch (f.section) {
      case ImageSection::kRankNames: sink.Put(rank_names_.data(), rank_names_.size()); break;
      case ImageSection::kRankValues:
        sink.Put(rank_values_.data(), rank_values_.size() * sizeof rank_values_[0]);
        break;
      case ImageSection::kNames: PutColumn(names_, sink); break;
      case ImageSection::kStats: stats_.Write(r, sink); break;
      case ImageSection::kEaddr: eaddr_.Write(r, sink); break;
      case ImageSection::kRegtime:
      case ImageSection::kIdenttime:
      case ImageSection::kUnidenttime:
        times_[nth(f.section, ImageSection::kRegtime)].Write(r, sink);
        break;
      case ImageSection::kSet: set_.Write(r, sink); break;
      case ImageSection::kLockset: lockset_.Write(r, sink); break;
      case ImageSection::kPriv: priv_.Write(r, sink); break;
      case ImageSection::kGroupNames: PutColumn(group_names_, sink); break;
      case ImageSection::kGtitle:
      case ImageSection::kGtitletv:
      case ImageSection::kGinfo: gtext_[nth(f.section, ImageSection::kGtitle)].Write(g, sink); break;
      case ImageSection::kGset: gset_.Write(g, sink); break;
      case ImageSection::kGpriv: gpriv_.Write(g, sink); break;
      case ImageSection::kHeader:
      case ImageSection::kCount: break;  // the header is written by the walk
      // A section without a case of its own lands here and indexes text_, so a new one that isn't
      // a record text needs its own case.
      default: text_[nth(f.section, ImageSection::kTitle)].Write(r, sink); break;  // title ... unick
    }
  };
  WriteImageSections(r, g, sort_type_, section, put);
}
