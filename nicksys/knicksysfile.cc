// KNickSysFile: loading the database file into the columns, saving the
// columns back into the image, and the counts.
#include "nicksys/knicksysfile.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "nicksys/imagereader.h"

static_assert(std::endian::native == std::endian::little,
              "the file's integers are the columns' bytes: little-endian only");

namespace {

static_assert(sizeof kImageMagic == KNickSysFile::kMagicSize);

// The texts of sections 5 to 13, in file order.
constexpr KNickSysFile::TextField kFileTexts[] = {
    KNickSysFile::kTitle,   KNickSysFile::kTitletv, KNickSysFile::kUgroup,
    KNickSysFile::kAddress, KNickSysFile::kPass,    KNickSysFile::kInfo,
    KNickSysFile::kNotes,   KNickSysFile::kEmail,   KNickSysFile::kUnick,
};

// Copies the slot-major `section` (Slots values of T per entry, `count`
// entries) into `block`.
template <typename T, std::size_t Slots>
void CopyBlock(std::string_view section, std::uint32_t count, SlotBlock<T, Slots>* block) {
  for (std::size_t s = 0; s < Slots; ++s) {
    std::vector<T>& slot = block->Slot(s);
    slot.resize(count);
    std::memcpy(slot.data(), section.data() + s * count * sizeof(T), count * sizeof(T));
  }
}

template <typename T>
void CopyValues(std::string_view section, std::uint32_t count, std::vector<T>* out) {
  out->resize(count);
  std::memcpy(out->data(), section.data(), count * sizeof(T));
}

}  // namespace

KNickSysFile::KNickSysFile(const char* path, std::uint32_t growth_step)
    : KBufFile(path, growth_step), record_count_(0), group_count_(0), sort_type_(0) {
  Guarded([&] {
    if (!Load()) {
      SetFailed();
      return;
    }
    if (length() == 0) {
      // A new database: the header alone, written at once.
      const std::uint32_t zero[3] = {0, 0, 0};
      if (AppendBytes(kImageMagic, kMagicSize) && AppendBytes(zero, sizeof zero)) {
        WriteBack();
      }
      return;
    }
    if (!Parse()) {
      // Nothing of a file that does not parse is kept, and the counts read 0.
      SetFailed();
      record_count_ = group_count_ = 0;
      sort_type_ = 0;
    }
  });
}

KNickSysFile::~KNickSysFile() = default;

bool KNickSysFile::Parse() {
  // The walk checks that every section is whole before anything is
  // allocated, so counts that the file cannot hold cost nothing.
  ImageLayout layout;
  ImageProblem problem;
  if (!ReadImageLayout(image(), length(), &layout, &problem)) return false;
  auto section = [&](ImageSection s) { return SectionBytes(image(), layout, s); };
  const std::uint32_t records = layout.records;
  const std::uint32_t groups = layout.groups;
  if (records > 0) {
    names_.AppendPacked(section(ImageSection::kNames), records);
    CopyBlock(section(ImageSection::kStats), records, &stats_);
    for (std::size_t k = 0; k < std::size(kFileTexts); ++k) {
      const auto s = static_cast<ImageSection>(static_cast<int>(ImageSection::kTitle) + k);
      text_[kFileTexts[k]].AppendPacked(section(s), records);
    }
    for (TextField field : {kCurnick, kCuraddress}) {
      text_[field].Reserve(records, 0);
      for (std::uint32_t i = 0; i < records; ++i) text_[field].PushText("");
    }
    eaddr_.AppendPacked(section(ImageSection::kEaddr), records);
    CopyValues(section(ImageSection::kRegtime), records, &regtime_);
    CopyValues(section(ImageSection::kIdenttime), records, &identtime_);
    CopyValues(section(ImageSection::kUnidenttime), records, &unidenttime_);
    CopyBlock(section(ImageSection::kSet), records, &set_);
    CopyBlock(section(ImageSection::kLockset), records, &lockset_);
    CopyBlock(section(ImageSection::kPriv), records, &priv_);
    identify_.assign(records, 0);
    if (!record_index_.Rebuild(names_)) return false;
    if (layout.sort_type != 0) {
      // The ranking names are copies of the record names, each once.
      if (!MapRanking(section(ImageSection::kRankNames), records,
                      layout[ImageSection::kRankNames].offset, names_, record_index_,
                      &rank_record_, &rank_pos_, &problem)) {
        return false;
      }
      CopyValues(section(ImageSection::kRankValues), records, &rank_value_);
    }
  }
  if (groups > 0) {
    group_names_.AppendPacked(section(ImageSection::kGroupNames), groups);
    gtitle_.AppendPacked(section(ImageSection::kGtitle), groups);
    gtitletv_.AppendPacked(section(ImageSection::kGtitletv), groups);
    ginfo_.AppendPacked(section(ImageSection::kGinfo), groups);
    CopyBlock(section(ImageSection::kGset), groups, &gset_);
    CopyBlock(section(ImageSection::kGpriv), groups, &gpriv_);
    if (!group_index_.Rebuild(group_names_)) return false;
  }
  record_count_ = records;
  group_count_ = groups;
  sort_type_ = layout.sort_type;
  return true;
}

namespace {

template <typename Column>
std::uint64_t ColumnBytes(const Column& column) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < column.size(); ++i) n += column.View(i).size();
  return n;
}

}  // namespace

void KNickSysFile::SaveDatabase() {
  Guarded([&] {
    const std::uint64_t r = record_count_;
    const std::uint64_t g = group_count_;
    std::uint64_t total = kHeaderSize;
    if (sort_type_ != 0) total += ColumnBytes(names_) + 4 * r;
    total += ColumnBytes(names_) + 4 * kNumStats * r;
    for (TextField field : kFileTexts) total += ColumnBytes(text_[field]);
    total += ColumnBytes(eaddr_) + 12 * r + (kSetSlots + kLocksetSlots + kPrivSlots) * r;
    for (const TextColumn* column : {&group_names_, &gtitle_, &gtitletv_, &ginfo_}) {
      total += ColumnBytes(*column);
    }
    total += (kGsetSlots + kGprivSlots) * g;
    if (total > 0xFFFFFFFFu) {
      SetFailed();  // sizes in this format are 32-bit: the image cannot exist
      return;
    }

    Reset();
    if (!ReserveForAppend(static_cast<std::uint32_t>(total))) return;
    bool ok = true;
    auto put = [&](const void* p, std::size_t n) {
      if (ok && n > 0) ok = AppendBytes(p, static_cast<std::uint32_t>(n));
    };
    auto put_column = [&](const auto& column) {
      for (std::size_t i = 0; i < column.size(); ++i) {
        const std::string_view v = column.View(i);
        put(v.data(), v.size());
      }
    };
    auto put_block = [&](const auto& block) {
      for (std::size_t s = 0; s < block.kSlots; ++s) {
        put(block.Slot(s).data(), block.Slot(s).size() * sizeof(block.Slot(s)[0]));
      }
    };

    const std::uint32_t header[3] = {record_count_, group_count_,
                                     static_cast<std::uint32_t>(sort_type_)};
    put(kImageMagic, kMagicSize);
    put(header, sizeof header);
    if (sort_type_ != 0) {
      for (std::uint32_t record : rank_record_) {
        const std::string_view v = names_.View(record);
        put(v.data(), v.size());
      }
      put(rank_value_.data(), rank_value_.size() * sizeof(float));
    }
    put_column(names_);
    put_block(stats_);
    for (TextField field : kFileTexts) put_column(text_[field]);
    put_column(eaddr_);
    put(regtime_.data(), regtime_.size() * 4);
    put(identtime_.data(), identtime_.size() * 4);
    put(unidenttime_.data(), unidenttime_.size() * 4);
    put_block(set_);
    put_block(lockset_);
    put_block(priv_);
    put_column(group_names_);
    put_column(gtitle_);
    put_column(gtitletv_);
    put_column(ginfo_);
    put_block(gset_);
    put_block(gpriv_);
    // A failed append has set the failed flag: the old file stays as it is.
    // The file this save replaces is kept as the backup.
    if (ok) WriteBack(/*keep_backup=*/true);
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
  return n;
}
