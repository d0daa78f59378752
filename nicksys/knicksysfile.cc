// KNickSysFile: loading the database file into the columns, saving the
// columns back into the image, and the counts.
#include "nicksys/knicksysfile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "nicksys/imageformat.h"
#include "nicksys/klog.h"

static_assert(std::endian::native == std::endian::little,
              "the file's integers are the columns' bytes: little-endian only");

namespace {

// The texts of sections 5 to 13, in file order.
constexpr KNickSysFile::TextField kFileTexts[] = {
    KNickSysFile::kTitle,   KNickSysFile::kTitletv, KNickSysFile::kUgroup,
    KNickSysFile::kAddress, KNickSysFile::kPass,    KNickSysFile::kInfo,
    KNickSysFile::kNotes,   KNickSysFile::kEmail,   KNickSysFile::kUnick,
};

// The fewest bytes a record or a group can take in the file, so that counts
// that the rest of the file cannot hold are refused before anything is
// allocated for them.
constexpr std::uint64_t kMinRecordBytes = MinEntryBytes(SectionOwner::kRecords);
constexpr std::uint64_t kMinGroupBytes = MinEntryBytes(SectionOwner::kGroups);

// The values of T stored back to back from an address of any alignment,
// as a random-access iterator that reads each with memcpy.
template <typename T>
class UnalignedValues {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  explicit UnalignedValues(const std::uint8_t* p) : p_(p) {}
  T operator*() const {
    T v;
    std::memcpy(&v, p_, sizeof v);
    return v;
  }
  T operator[](difference_type k) const { return *(*this + k); }
  UnalignedValues& operator++() {
    p_ += sizeof(T);
    return *this;
  }
  UnalignedValues operator++(int) {
    UnalignedValues old = *this;
    p_ += sizeof(T);
    return old;
  }
  UnalignedValues& operator--() {
    p_ -= sizeof(T);
    return *this;
  }
  UnalignedValues& operator+=(difference_type k) {
    p_ += k * static_cast<difference_type>(sizeof(T));
    return *this;
  }
  UnalignedValues operator+(difference_type k) const { return UnalignedValues(*this) += k; }
  difference_type operator-(const UnalignedValues& o) const {
    return (p_ - o.p_) / static_cast<difference_type>(sizeof(T));
  }
  bool operator==(const UnalignedValues& o) const { return p_ == o.p_; }
  bool operator!=(const UnalignedValues& o) const { return p_ != o.p_; }
  bool operator<(const UnalignedValues& o) const { return p_ < o.p_; }

 private:
  const std::uint8_t* p_;
};

// The kinds of entry a file section holds back to back.
enum class EntryKind { kText, kEaddrList };

// The size of the entry of `kind` at `p` when it ends within `left` bytes,
// else 0.
std::size_t MeasureEntry(EntryKind kind, const char* p, std::size_t left) {
  if (kind == EntryKind::kEaddrList) {
    return MeasureEaddrList(reinterpret_cast<const unsigned char*>(p), left);
  }
  if (left == 0) return 0;
  if (*p == '\0') return 1;  // most texts of most records are empty
  const void* nul = std::memchr(p, 0, left);
  return nul == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(nul) - p) + 1;
}

// A bounds-checked reader over the loaded image, which lies in chunks:
// every take either lies wholly inside the image or fails. Runs of entries
// and values are taken a chunk at a time; the one item that may run across
// a chunk's end is read byte by byte or copied together.
class Cursor {
 public:
  explicit Cursor(const KBufFile& image)
      : image_(image), length_(image.length()), chunk_bytes_(image.chunk_bytes()), pos_(0) {}

  std::uint32_t pos() const { return pos_; }
  std::uint32_t left() const { return length_ - pos_; }
  void Seek(std::uint32_t pos) { pos_ = pos; }

  // The next `n` bytes, copied to `dst`.
  bool TakeCopy(std::uint32_t n, void* dst) {
    if (n > left()) return false;
    CopyOut(pos_, n, static_cast<char*>(dst));
    pos_ += n;
    return true;
  }
  bool TakeU32(std::uint32_t* out) { return TakeCopy(4, out); }
  // Passes over `count` entries of `kind`.
  bool SkipEntries(std::uint32_t count, EntryKind kind) {
    return WalkEntries(count, kind, [](std::uint32_t) {});
  }
  // `count` entries of `kind` back to back into the empty `column`, which
  // ends up holding exactly their bytes.
  template <typename Column>
  bool TakeEntries(std::uint32_t count, Column* column, EntryKind kind) {
    if (count == 0) return true;
    const std::uint32_t start = pos_;
    std::vector<std::uint32_t> offsets;
    offsets.reserve(count);
    // Offsets count from the arena's pad byte, which comes first.
    if (!WalkEntries(count, kind, [&](std::uint32_t at) { offsets.push_back(1 + at - start); })) {
      return false;
    }
    std::vector<char> arena;
    arena.reserve(1 + static_cast<std::size_t>(pos_ - start));
    arena.push_back('\0');
    ForEachPiece(start, pos_ - start, [&](const char* p, std::size_t n) {
      arena.insert(arena.end(), p, p + n);
    });
    column->Adopt(std::move(arena), std::move(offsets));
    return true;
  }
  // `count` values of T into `out`, which ends up holding exactly those.
  template <typename T>
  bool TakeValues(std::uint32_t count, std::vector<T>* out) {
    if (static_cast<std::uint64_t>(count) * sizeof(T) > left()) return false;
    out->clear();
    out->reserve(count);
    std::uint32_t remaining = count;
    while (remaining > 0) {
      const std::string_view piece = Piece();
      const std::uint32_t whole =
          std::min<std::uint32_t>(remaining, static_cast<std::uint32_t>(piece.size() / sizeof(T)));
      const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
      // Built straight from the bytes: resize-then-copy would first zero
      // the whole column, a pass over memory for nothing.
      out->insert(out->end(), UnalignedValues<T>(p), UnalignedValues<T>(p + whole * sizeof(T)));
      pos_ += whole * static_cast<std::uint32_t>(sizeof(T));
      remaining -= whole;
      if (remaining > 0 && whole * sizeof(T) + sizeof(T) > piece.size()) {
        T v;  // a value across the end of a chunk
        CopyOut(pos_, sizeof(T), reinterpret_cast<char*>(&v));
        out->push_back(v);
        pos_ += static_cast<std::uint32_t>(sizeof(T));
        --remaining;
      }
    }
    return true;
  }
  // The next text, without its NUL: a view into the image, or into `held`
  // when it runs across the end of a chunk.
  bool TakeText(std::string_view* text, std::string* held) {
    const std::string_view piece = Piece();
    if (piece.empty()) return false;
    if (const void* nul = std::memchr(piece.data(), 0, piece.size())) {
      *text = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()));
    } else {
      const std::uint32_t end = FindNul(pos_);
      if (end == length_) return false;
      held->resize(end - pos_);
      CopyOut(pos_, end - pos_, held->data());
      *text = *held;
    }
    pos_ += static_cast<std::uint32_t>(text->size()) + 1;
    return true;
  }

 private:
  // The image from the position to the end of its chunk.
  std::string_view Piece() const {
    if (pos_ >= length_) return {};
    const std::size_t chunk = pos_ / chunk_bytes_;
    const std::uint32_t at = pos_ % chunk_bytes_;
    return std::string_view(reinterpret_cast<const char*>(image_.chunk(chunk)) + at,
                            image_.chunk_length(chunk) - at);
  }
  std::uint8_t At(std::uint32_t pos) const {
    return image_.chunk(pos / chunk_bytes_)[pos % chunk_bytes_];
  }
  // The first NUL at or after `from`, or length_ when there is none.
  std::uint32_t FindNul(std::uint32_t from) const {
    while (from < length_) {
      const std::size_t chunk = from / chunk_bytes_;
      const std::uint32_t at = from % chunk_bytes_;
      const std::uint8_t* p = image_.chunk(chunk) + at;
      const std::uint32_t n = image_.chunk_length(chunk) - at;
      if (const void* nul = std::memchr(p, 0, n)) {
        return from + static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - p);
      }
      from += n;
    }
    return length_;
  }
  // Calls `f(bytes, n)` for the pieces of [from, from + n) chunk by chunk.
  template <typename F>
  void ForEachPiece(std::uint32_t from, std::uint32_t n, F&& f) const {
    while (n > 0) {
      const std::size_t chunk = from / chunk_bytes_;
      const std::uint32_t at = from % chunk_bytes_;
      const std::uint32_t k = std::min(n, image_.chunk_length(chunk) - at);
      f(reinterpret_cast<const char*>(image_.chunk(chunk)) + at, static_cast<std::size_t>(k));
      from += k;
      n -= k;
    }
  }
  void CopyOut(std::uint32_t from, std::uint32_t n, char* dst) const {
    ForEachPiece(from, n, [&](const char* p, std::size_t k) {
      std::memcpy(dst, p, k);
      dst += k;
    });
  }
  // The size of the entry of `kind` at pos_ that runs across the end of its
  // chunk, or 0 when it does not end within the image.
  std::uint32_t MeasureAcross(EntryKind kind) const {
    std::uint32_t p = pos_;
    if (p >= length_) return 0;
    if (kind == EntryKind::kText) {
      const std::uint32_t end = FindNul(p);
      return end == length_ ? 0 : end - p + 1;
    }
    const std::uint8_t count = At(p++);
    if (count > kEaddrSlots) return 0;
    for (unsigned k = 0; k < count; ++k) {
      if (p >= length_) return 0;
      if (At(p) == kIpv4Marker) {
        if (length_ - p < kIpv4EntrySize) return 0;
        p += kIpv4EntrySize;
      } else {
        const std::uint32_t end = FindNul(p);
        if (end == length_) return 0;
        p = end + 1;
      }
    }
    return p - pos_;
  }
  // Measures `count` entries of `kind` from the position on, telling `at`
  // where each starts, and moves past them.
  template <typename At>
  bool WalkEntries(std::uint32_t count, EntryKind kind, At&& at) {
    std::uint32_t k = 0;
    while (k < count) {
      // As many as lie wholly in this chunk, then the one across its end.
      const std::string_view piece = Piece();
      std::size_t used = 0;
      for (; k < count; ++k) {
        const std::size_t n = MeasureEntry(kind, piece.data() + used, piece.size() - used);
        if (n == 0) break;
        at(pos_ + static_cast<std::uint32_t>(used));
        used += n;
      }
      pos_ += static_cast<std::uint32_t>(used);
      if (k == count) break;
      const std::uint32_t n = MeasureAcross(kind);
      if (n == 0) return false;
      at(pos_);
      pos_ += n;
      ++k;
    }
    return true;
  }

  const KBufFile& image_;
  std::uint32_t length_;
  std::uint32_t chunk_bytes_;
  std::uint32_t pos_;
};

template <typename T, std::size_t Slots>
bool TakeValues(Cursor& in, std::uint32_t count, SlotBlock<T, Slots>* block) {
  for (std::size_t s = 0; s < Slots; ++s) {
    if (!in.TakeValues(count, &block->Slot(s))) return false;
  }
  return true;
}
template <typename T>
bool TakeValues(Cursor& in, std::uint32_t count, std::vector<T>* values) {
  return in.TakeValues(count, values);
}

EntryKind EntryKindOf(SectionKind kind) {
  return kind == SectionKind::kEaddrLists ? EntryKind::kEaddrList : EntryKind::kText;
}

}  // namespace

// ------------------------------------------------ the columns of the sections

template <typename Self, typename Visit>
bool KNickSysFile::VisitEntryColumn(Self& self, ImageSection s, Visit&& visit) {
  const auto i = static_cast<std::size_t>(s);
  constexpr auto kFirstText = static_cast<std::size_t>(ImageSection::kTitle);
  if (i >= kFirstText && i < kFirstText + std::size(kFileTexts)) {
    return visit(self.text_[kFileTexts[i - kFirstText]]);
  }
  switch (s) {
    case ImageSection::kNames: return visit(self.names_);
    case ImageSection::kEaddr: return visit(self.eaddr_);
    case ImageSection::kGroupNames: return visit(self.group_names_);
    case ImageSection::kGtitle: return visit(self.gtitle_);
    case ImageSection::kGtitletv: return visit(self.gtitletv_);
    case ImageSection::kGinfo: return visit(self.ginfo_);
    default: return false;
  }
}

template <typename Self, typename Visit>
bool KNickSysFile::VisitValueColumn(Self& self, ImageSection s, Visit&& visit) {
  switch (s) {
    case ImageSection::kStats: return visit(self.stats_);
    case ImageSection::kRegtime: return visit(self.regtime_);
    case ImageSection::kIdenttime: return visit(self.identtime_);
    case ImageSection::kUnidenttime: return visit(self.unidenttime_);
    case ImageSection::kSet: return visit(self.set_);
    case ImageSection::kLockset: return visit(self.lockset_);
    case ImageSection::kPriv: return visit(self.priv_);
    case ImageSection::kGset: return visit(self.gset_);
    case ImageSection::kGpriv: return visit(self.gpriv_);
    default: return false;
  }
}

// ------------------------------------------------------------ load and save

KNickSysFile::KNickSysFile(const char* path, std::uint32_t growth_step,
                           std::uint32_t chunk_bytes)
    : KBufFile(path, growth_step, chunk_bytes),
      record_count_(0),
      group_count_(0),
      sort_type_(0) {
  bool logged = false;  // a failed load has said why
  Guarded([&] {
    const std::string refusal = LoadRefusal();
    if (!refusal.empty()) {
      SetFailed();
      Log("not loaded", refusal.c_str(), 0);
      logged = true;
      return;
    }
    if (!Load()) {
      SetFailed();
      Log("not loaded", load_failure(), load_error());
      logged = true;
      return;
    }
    if (length() == 0) {
      // A new database: the header alone, written at once.
      const std::uint32_t zero[3] = {0, 0, 0};
      KFileReplaceReport report;
      if (AppendBytes(kImageMagic, kImageMagicSize) && AppendBytes(zero, sizeof zero)) {
        LogSave(WriteBack(/*keep_backup=*/false, &report), report,
                "(the new, empty database) not saved");
      }
      return;
    }
    if (!Parse()) {
      // Nothing of a file that does not parse is kept, and the counts read 0.
      SetFailed();
      record_count_ = group_count_ = 0;
      sort_type_ = 0;
      if (out_of_memory_ || out_of_memory()) {
        Log("not loaded", "out of memory", 0);
      } else {
        const std::string name = FileName();
        const std::string detail = "it is not a database this library reads: nicksys check " +
                                   name + " tells the first fault; to go back to the last save "
                                   "before it, copy " + name + ".bak over " + name;
        Log("not loaded", detail.c_str(), 0);
      }
      logged = true;
    }
  });
  if (failed() && !logged) Log("not loaded", "out of memory", 0);
}

KNickSysFile::~KNickSysFile() {
  KFileReplaceReport report;
  const bool saved = Release(&report);
  LogSave(saved, report, "not saved at unload");
}

void KNickSysFile::LogSave(bool saved, const KFileReplaceReport& report,
                           const char* failed_what) const {
  if (!saved) {
    Log(failed_what, report.failed_step, report.error);
    return;
  }
  if (report.backup_lost) {
    Log("saved, but its backup (.bak) could not be kept", nullptr, report.backup_error);
  }
  if (report.not_durable) {
    Log("saved, but it may not survive a power cut (its directory could not be flushed)",
        nullptr, report.durable_error);
  }
}

void KNickSysFile::Log(const char* what, const char* detail, int error) const {
  // "<path> <what>: <detail>: <error text>; the file was left untouched"
  if (path() == nullptr) return;  // no memory even for the path: no log
  // A file held by another program is said in those words, whatever the
  // platform calls it.
  char text[256] = "";
  if (kport::IsHeld(error)) {
    if (detail != nullptr && std::strcmp(detail, kHeldByAnother) == 0) {
      error = 0;  // said already
    } else {
      std::snprintf(text, sizeof text, "%s", kHeldByAnother);
    }
  } else if (error != 0) {
    kport::ErrorText(error, text, sizeof text);
  }
  char message[1024];
  const bool failed_load = std::strcmp(what, "not loaded") == 0;
  std::snprintf(message, sizeof message, "%s %s%s%s%s%s%s", path(), what,
                detail != nullptr && *detail != '\0' ? ": " : "", detail != nullptr ? detail : "",
                error != 0 ? ": " : "", text,
                failed_load ? "; the file was left untouched, and nothing is saved until "
                              "the module is loaded again"
                            : "");
  KLogEvent(path(), message);
}

void KNickSysFile::LogFailedDuring(const char* operation) const {
  if (!failed()) return;
  char detail[160];
  std::snprintf(detail, sizeof detail,
                "during %s (%s); nothing more is saved, and the file keeps the last save",
                operation,
                out_of_memory_ || out_of_memory() ? "out of memory"
                                                  : "the image would break the file format");
  Log("failed", detail, 0);
}

std::string KNickSysFile::LoadRefusal() const {
  const std::string name = FileName();
  switch (kport::Probe(path())) {
    case kport::Kind::kRegular:
      return {};
    case kport::Kind::kOther:
      return "it is not a regular file (a directory, FIFO, device or symbolic link): move it "
             "away, and copy " + name + ".bak to " + name + " to go back to the last save";
    case kport::Kind::kUnknown:
      return "it cannot be looked at (no permission, or no such directory): check the "
             "directory and the rights on it";
    case kport::Kind::kMissing:
      break;
  }
  // A missing file beside a copy of it is a database that went missing
  // (an interrupted restore, an operator's mistake), not a new one: an
  // empty one made now would soon rotate the good copy away.
  const std::string base(path());
  if (kport::Probe((base + ".bak").c_str()) != kport::Kind::kMissing) {
    return "it is missing, but its backup " + name + ".bak is there: to go back to the "
           "backup, copy " + name + ".bak to " + name + " (nicksys check " + name +
           ".bak tells whether it is whole); to start a new database, move " + name +
           ".bak away";
  }
  std::string leftover;
  if (KFileTemporaryBeside(path(), &leftover)) {
    return "it is missing, but a temporary of an interrupted save is there (" + leftover +
           "): nicksys check on it tells whether it is whole, and a whole one renamed to " +
           name + " is the database; to start a new database, move it away";
  }
  return {};
}

std::string KNickSysFile::FileName() const {
  const char* name = path();
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

bool KNickSysFile::Parse() {
  Cursor in(*this);
  char magic[kMagicSize];
  if (!in.TakeCopy(kMagicSize, magic) || std::memcmp(magic, kImageMagic, kMagicSize) != 0) {
    return false;
  }
  std::uint32_t records, groups, sort;
  if (!in.TakeU32(&records) || !in.TakeU32(&groups) || !in.TakeU32(&sort)) {
    return false;
  }
  const std::int32_t sort_type = static_cast<std::int32_t>(sort);
  if (records > 0 && records * kMinRecordBytes > in.left()) return false;
  std::uint32_t rank_names = 0;  // where the ranking names begin
  std::vector<float> rank_values;
  for (const SectionFormat& f : kImageSections) {
    if (f.kind == SectionKind::kHeader || !SectionPresent(f, records, groups, sort_type)) {
      continue;
    }
    if (f.section == ImageSection::kGroupNames && groups * kMinGroupBytes > in.left()) {
      return false;
    }
    const std::uint32_t n = SectionEntries(f, records, groups);
    bool whole = false;
    if (f.section == ImageSection::kRankNames) {
      // The ranking names are checked once the names are indexed: here they
      // are only passed over.
      rank_names = in.pos();
      whole = in.SkipEntries(n, EntryKind::kText);
    } else if (f.section == ImageSection::kRankValues) {
      whole = in.TakeValues(n, &rank_values);
    } else if (f.kind == SectionKind::kValues) {
      whole = VisitValueColumn(*this, f.section,
                               [&](auto& column) { return TakeValues(in, n, &column); });
    } else {
      whole = VisitEntryColumn(*this, f.section, [&](auto& column) {
        return in.TakeEntries(n, &column, EntryKindOf(f.kind));
      });
    }
    if (!whole) return false;
  }
  if (records > 0) {
    for (TextField field : {kCurnick, kCuraddress}) text_[field].AppendEmpty(records);
    identify_.assign(records, 0);
    for (std::uint32_t i = 0; i < records; ++i) {
      CountMember(text_[kUgroup].Text(i), +1);
      unick_slots_.Add(text_[kUnick].Text(i), i);
    }
    if (!record_index_.Rebuild(names_)) return false;
    if (sort_type != 0) {
      // The ranking names are copies of the record names, each once. They
      // are looked up a batch at a time, so that the index can overlap the
      // lookups' cache misses.
      rank_record_.resize(records);
      rank_pos_.assign(records, records);
      constexpr std::uint32_t kBatch = 256;
      std::string_view keys[kBatch];
      std::string held[kBatch];  // names that run across a chunk's end
      std::int32_t found[kBatch];
      Cursor names(*this);
      names.Seek(rank_names);
      for (std::uint32_t first = 0; first < records; first += kBatch) {
        const std::uint32_t m = std::min(kBatch, records - first);
        for (std::uint32_t k = 0; k < m; ++k) {
          if (!names.TakeText(&keys[k], &held[k])) return false;
        }
        record_index_.FindMany(keys, m, names_, found);
        for (std::uint32_t k = 0; k < m; ++k) {
          const std::int32_t i = found[k];
          if (i == kNoIndex || rank_pos_[i] != records || names_.Text(i) != keys[k]) {
            return false;
          }
          rank_record_[first + k] = static_cast<std::uint32_t>(i);
          rank_pos_[i] = first + k;
        }
      }
      rank_value_ = std::move(rank_values);
    }
  }
  if (groups > 0 && !group_index_.Rebuild(group_names_)) return false;
  record_count_ = records;
  record_slots_.Reset(records);
  rank_slots_.Reset(sort_type != 0 ? records : 0);
  group_count_ = groups;
  sort_type_ = sort_type;
  return true;
}

void KNickSysFile::SaveDatabase() {
  Guarded([&] {
    // The file holds the records densely: the deleted ones' slots go first.
    Compact();
    // The size of the image, section by section: the values from the counts,
    // the texts from their columns.
    const std::uint32_t r = record_count_;
    const std::uint32_t g = group_count_;
    std::uint64_t total = 0;
    for (const SectionFormat& f : kImageSections) {
      if (!SectionPresent(f, r, g, sort_type_)) continue;
      const std::uint64_t n = SectionEntries(f, r, g);
      if (f.kind == SectionKind::kHeader) {
        total += kHeaderSize;
      } else if (f.kind == SectionKind::kValues) {
        total += n * f.slots * f.width;
      } else if (f.section == ImageSection::kRankNames) {
        total += names_.PackedSize();
      } else {
        VisitEntryColumn(*this, f.section, [&](const auto& column) {
          total += column.PackedSize();
          return true;
        });
      }
    }
    if (total > 0xFFFFFFFFu) {
      SetFailed();  // sizes in this format are 32-bit: the image cannot exist
      return;
    }

    // The image is rebuilt in place, in the chunks of the last one where
    // they fit (their pages are in memory already, where fresh ones cost a
    // page fault for every 4 KiB), with a thirty-second to spare where a
    // new one is needed. A failed allocation has set the failed flag and
    // the old file stays.
    if (!ResetForWrite(static_cast<std::uint32_t>(total),
                       static_cast<std::uint32_t>(total / 32))) {
      return;
    }
    std::size_t chunk = 0;
    char* out = reinterpret_cast<char*>(mutable_chunk(0));
    std::size_t room = chunk_length(0);
    std::uint64_t written = 0;
    auto put = [&](const void* src, std::size_t n) {
      const char* p = static_cast<const char*>(src);
      written += n;
      while (n > 0) {
        if (room == 0) {
          if (++chunk == chunk_count()) return;  // more than total: caught below
          out = reinterpret_cast<char*>(mutable_chunk(chunk));
          room = chunk_length(chunk);
        }
        const std::size_t k = std::min(n, room);
        std::memcpy(out, p, k);
        out += k;
        room -= k;
        p += k;
        n -= k;
      }
    };
    auto put_values = [&](const auto& values) {
      put(values.data(), values.size() * sizeof(values[0]));
    };
    auto put_block = [&](const auto& block) {
      for (std::size_t s = 0; s < block.kSlots; ++s) put_values(block.Slot(s));
    };

    for (const SectionFormat& f : kImageSections) {
      if (!SectionPresent(f, r, g, sort_type_)) continue;
      switch (f.section) {
        case ImageSection::kHeader: {
          const std::uint32_t header[3] = {r, g, static_cast<std::uint32_t>(sort_type_)};
          put(kImageMagic, kImageMagicSize);
          put(header, sizeof header);
          break;
        }
        case ImageSection::kRankNames: {
          // The names in ranking order are a walk through the names column
          // in random order: the offsets and then the names are prefetched
          // ahead.
          constexpr std::size_t kAhead = 16;
          const std::size_t n = rank_record_.size();
          for (std::size_t p = 0; p < n; ++p) {
            if (p + 2 * kAhead < n) names_.PrefetchOffset(rank_record_[p + 2 * kAhead]);
            if (p + kAhead < n) names_.PrefetchEntry(rank_record_[p + kAhead]);
            const std::string_view v = names_.View(rank_record_[p]);
            put(v.data(), v.size());
          }
          break;
        }
        case ImageSection::kRankValues: put_values(rank_value_); break;
        default:
          if (f.kind == SectionKind::kValues) {
            VisitValueColumn(*this, f.section, [&](const auto& column) {
              if constexpr (requires { column.kSlots; }) {
                put_block(column);
              } else {
                put_values(column);
              }
              return true;
            });
          } else {
            VisitEntryColumn(*this, f.section, [&](const auto& column) {
              column.WritePacked([&](const char* p, std::size_t n) { put(p, n); });
              return true;
            });
          }
      }
    }
    if (written != total) {
      // The columns disagree with their own sizes: such an image is not
      // the database, and the file is better left as it is.
      SetFailed();
      return;
    }
    // The file this save replaces is kept as the backup.
    KFileReplaceReport report;
    LogSave(WriteBack(/*keep_backup=*/true, &report), report,
            "not saved (the file keeps the last save)");
  });
}

std::size_t KNickSysFile::ColumnMemoryBytes() const {
  std::size_t n = names_.MemoryBytes() + eaddr_.MemoryBytes() +
                  record_index_.MemoryBytes() + group_index_.MemoryBytes();
  for (const TextColumn& column : text_) n += column.MemoryBytes();
  for (const TextColumn* column : {&group_names_, &gtitle_, &gtitletv_, &ginfo_}) {
    n += column->MemoryBytes();
  }
  n += (regtime_.capacity() + identtime_.capacity() + unidenttime_.capacity()) * 4;
  n += identify_.capacity() + set_.MemoryBytes() + lockset_.MemoryBytes() +
       priv_.MemoryBytes() + stats_.MemoryBytes() + gset_.MemoryBytes() +
       gpriv_.MemoryBytes();
  n += (rank_record_.capacity() + rank_pos_.capacity()) * 4 + rank_value_.capacity() * 4;
  n += record_slots_.MemoryBytes() + rank_slots_.MemoryBytes();
  n += member_counts_.bucket_count() * sizeof(void*) + member_counts_.size() * 64;
  n += unick_slots_.MemoryBytes() + curnick_slots_.MemoryBytes();
  return n;
}
