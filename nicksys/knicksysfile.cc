// KNickSysFile: loading the database file into the columns, saving the
// columns back into the image, and the counts.
#include "nicksys/knicksysfile.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the file's integers are the columns' bytes: little-endian only");

namespace {

constexpr char kMagic[KNickSysFile::kMagicSize] = "Quorvanth Nightgame Bot NickSys";

// The texts of sections 5 to 13, in file order.
constexpr KNickSysFile::TextField kFileTexts[] = {
    KNickSysFile::kTitle,   KNickSysFile::kTitletv, KNickSysFile::kUgroup,
    KNickSysFile::kAddress, KNickSysFile::kPass,    KNickSysFile::kInfo,
    KNickSysFile::kNotes,   KNickSysFile::kEmail,   KNickSysFile::kUnick,
};

// The fewest bytes a record or a group can take in the file, so that counts
// that the rest of the file cannot hold are refused before anything is
// allocated for them.
constexpr std::uint64_t kMinRecordBytes =
    1 + 4 * KNickSysFile::kNumStats + 9 + 1 + 3 * 4 + KNickSysFile::kSetSlots +
    KNickSysFile::kLocksetSlots + KNickSysFile::kPrivSlots;
constexpr std::uint64_t kMinGroupBytes =
    4 + KNickSysFile::kGsetSlots + KNickSysFile::kGprivSlots;

// A bounds-checked reader over the loaded image: every take either lies
// wholly inside the image or fails.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::uint32_t length)
      : data_(data), length_(length), pos_(0) {}

  std::uint32_t pos() const { return pos_; }
  std::uint32_t left() const { return length_ - pos_; }

  bool Take(std::uint32_t n, const std::uint8_t** out) {
    if (n > left()) return false;
    *out = data_ + pos_;
    pos_ += n;
    return true;
  }
  bool TakeU32(std::uint32_t* out) {
    const std::uint8_t* p;
    if (!Take(4, &p)) return false;
    std::memcpy(out, p, 4);
    return true;
  }
  // `count` NUL-terminated texts back to back.
  bool TakeTexts(std::uint32_t count, std::string_view* section) {
    const std::uint32_t start = pos_;
    for (std::uint32_t k = 0; k < count; ++k) {
      const void* nul = std::memchr(data_ + pos_, 0, left());
      if (nul == nullptr) return false;
      pos_ = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - data_) + 1;
    }
    *section = View(start);
    return true;
  }
  // `count` eaddress lists back to back.
  bool TakeEaddrLists(std::uint32_t count, std::string_view* section) {
    const std::uint32_t start = pos_;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::size_t n = MeasureEaddrList(data_ + pos_, left());
      if (n == 0) return false;
      pos_ += static_cast<std::uint32_t>(n);
    }
    *section = View(start);
    return true;
  }
  // `count` values of T into `out`.
  template <typename T>
  bool TakeValues(std::uint32_t count, std::vector<T>* out) {
    const std::uint8_t* p = nullptr;
    if (static_cast<std::uint64_t>(count) * sizeof(T) > left()) return false;
    Take(static_cast<std::uint32_t>(count * sizeof(T)), &p);
    out->resize(count);
    if (count > 0) std::memcpy(out->data(), p, count * sizeof(T));
    return true;
  }

 private:
  std::string_view View(std::uint32_t start) const {
    return std::string_view(reinterpret_cast<const char*>(data_) + start, pos_ - start);
  }

  const std::uint8_t* data_;
  std::uint32_t length_;
  std::uint32_t pos_;
};

template <typename T, std::size_t Slots>
bool TakeBlock(Cursor& in, std::uint32_t count, SlotBlock<T, Slots>* block) {
  for (std::size_t s = 0; s < Slots; ++s) {
    if (!in.TakeValues(count, &block->Slot(s))) return false;
  }
  return true;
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
      if (AppendBytes(kMagic, kMagicSize) && AppendBytes(zero, sizeof zero)) {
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
  Cursor in(image(), length());
  const std::uint8_t* magic;
  if (!in.Take(kMagicSize, &magic) || std::memcmp(magic, kMagic, kMagicSize) != 0) {
    return false;
  }
  std::uint32_t records, groups, sort;
  if (!in.TakeU32(&records) || !in.TakeU32(&groups) || !in.TakeU32(&sort)) {
    return false;
  }
  const std::int32_t sort_type = static_cast<std::int32_t>(sort);
  if (records > 0) {
    if (records * kMinRecordBytes > in.left()) return false;
    std::string_view rank_names;
    std::vector<float> rank_values;
    if (sort_type != 0 && (!in.TakeTexts(records, &rank_names) ||
                           !in.TakeValues(records, &rank_values))) {
      return false;
    }
    std::string_view section;
    if (!in.TakeTexts(records, &section)) return false;
    names_.AppendPacked(section, records);
    if (!TakeBlock(in, records, &stats_)) return false;
    for (TextField field : kFileTexts) {
      if (!in.TakeTexts(records, &section)) return false;
      text_[field].AppendPacked(section, records);
    }
    for (TextField field : {kCurnick, kCuraddress}) {
      text_[field].Reserve(records, 0);
      for (std::uint32_t i = 0; i < records; ++i) text_[field].PushText("");
    }
    if (!in.TakeEaddrLists(records, &section)) return false;
    eaddr_.AppendPacked(section, records);
    if (!in.TakeValues(records, &regtime_) || !in.TakeValues(records, &identtime_) ||
        !in.TakeValues(records, &unidenttime_) || !TakeBlock(in, records, &set_) ||
        !TakeBlock(in, records, &lockset_) || !TakeBlock(in, records, &priv_)) {
      return false;
    }
    identify_.assign(records, 0);
    if (!record_index_.Rebuild(names_)) return false;
    if (sort_type != 0) {
      // The ranking names are copies of the record names, each once.
      rank_record_.resize(records);
      rank_pos_.assign(records, records);
      const char* name = rank_names.data();
      for (std::uint32_t p = 0; p < records; ++p) {
        const std::size_t n = std::strlen(name);
        const std::int32_t i = record_index_.Find(std::string_view(name, n), names_);
        if (i == kNoIndex || rank_pos_[i] != records || names_.Text(i) != name) {
          return false;
        }
        rank_record_[p] = static_cast<std::uint32_t>(i);
        rank_pos_[i] = p;
        name += n + 1;
      }
      rank_value_ = std::move(rank_values);
    }
  }
  if (groups > 0) {
    if (groups * kMinGroupBytes > in.left()) return false;
    for (TextColumn* column : {&group_names_, &gtitle_, &gtitletv_, &ginfo_}) {
      std::string_view section;
      if (!in.TakeTexts(groups, &section)) return false;
      column->AppendPacked(section, groups);
    }
    if (!TakeBlock(in, groups, &gset_) || !TakeBlock(in, groups, &gpriv_)) return false;
    if (!group_index_.Rebuild(group_names_)) return false;
  }
  record_count_ = records;
  group_count_ = groups;
  sort_type_ = sort_type;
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
    put(kMagic, kMagicSize);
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
