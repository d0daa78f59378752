// KNickSysFile: loading the database file into the columns, saving the
// columns back into the image, and the counts.
#include "nicksys/knicksysfile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nicksys/imagebytes.h"
#include "nicksys/imageformat.h"
#include "nicksys/imagereader.h"
#include "nicksys/klog.h"

static_assert(std::endian::native == std::endian::little,
              "the file's integers are the columns' bytes: little-endian only");

namespace {

// Reads the `n` entries of text or eaddress-list section `f` (at `span`,
// as the walk measured it) a second time, into a fresh `*arena` of exactly
// their size after one pad byte (the column's byte 0), with the arena
// offset of each entry in `*starts`. The bytes are checked again as they
// lie in memory: false when they are no longer `n` whole entries that fill
// the arena exactly (or a read failed), as when another program wrote the
// file between the two reads.
template <typename Bytes>
bool ReadEntries(const Bytes& image, const SectionFormat& f, ImageSpan span, std::uint32_t n,
                 std::vector<char>* arena, std::vector<std::uint32_t>* starts) {
  arena->clear();
  starts->clear();
  // Sized before it is filled: a growing arena would need its old and its
  // new block at once, which a 32-bit process may not have for a big one.
  arena->reserve(1 + static_cast<std::size_t>(span.size));
  arena->push_back('\0');
  image.ForEachPiece(span.offset, span.size, [&](const char* p, std::size_t k) {
    arena->insert(arena->end(), p, p + k);
  });
  const std::size_t end = arena->size();
  if (end != 1 + static_cast<std::size_t>(span.size)) return false;
  starts->reserve(n);
  const auto* base = reinterpret_cast<const unsigned char*>(arena->data());
  const bool texts = f.kind == SectionKind::kTexts;
  std::size_t at = 1;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (at >= end) return false;
    std::size_t size = 1;  // most texts of most records are empty
    if (!texts) {
      size = MeasureEaddrList(base + at, end - at);
      if (size == 0) return false;
    } else if (base[at] != 0) {
      const void* nul = std::memchr(base + at, 0, end - at);
      if (nul == nullptr) return false;
      size = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (base + at)) + 1;
    }
    starts->push_back(static_cast<std::uint32_t>(at));
    at += size;
  }
  return at == end;
}

// Section `f` of `image`, of `n` entries at `span`, into the empty column
// that the file loads it into: a column of entries takes `*arena` and
// `*starts` (ReadEntries), a block or column of values reads its bytes.
// False when the column is not of the row's kind (a text column for a
// section of values, say), which fails every load.
template <typename Bytes, std::size_t (*E)(const char*), std::uint64_t M>
bool TakeSection(const Bytes&, const SectionFormat& f, ImageSpan, std::uint32_t,
                 std::vector<char>* arena, std::vector<std::uint32_t>* starts,
                 ArenaColumn<E, M>* column) {
  const bool texts = E == &TextEntrySize;
  if (texts != (f.kind == SectionKind::kTexts) || f.kind == SectionKind::kValues) return false;
  column->Adopt(std::move(*arena), std::move(*starts));
  return true;
}
template <typename Bytes, typename T, std::size_t Slots>
bool TakeSection(const Bytes& image, const SectionFormat& f, ImageSpan span, std::uint32_t n,
                 std::vector<char>*, std::vector<std::uint32_t>*, SlotBlock<T, Slots>* block) {
  if (f.kind != SectionKind::kValues || f.slots != Slots || f.width != sizeof(T)) return false;
  for (std::size_t s = 0; s < Slots; ++s) {
    image.ReadValues(span.offset + static_cast<std::uint32_t>(s * n * sizeof(T)), n, &block->Slot(s));
  }
  return true;
}
template <typename Bytes, typename T>
bool TakeSection(const Bytes& image, const SectionFormat& f, ImageSpan span, std::uint32_t n,
                 std::vector<char>*, std::vector<std::uint32_t>*, std::vector<T>* values) {
  if (f.kind != SectionKind::kValues || f.slots != 1 || f.width != sizeof(T)) return false;
  image.ReadValues(span.offset, n, values);
  return true;
}

// Hands the entries of `column` to `put(bytes, n)` as the file holds them.
template <typename Column, typename Put>
void PutColumn(const Column& column, Put& put) {
  if constexpr (requires { column.PackedSize(); }) {
    column.WritePacked([&](const char* p, std::size_t n) { put(p, n); });
  } else if constexpr (requires { column.kSlots; }) {
    for (std::size_t s = 0; s < column.kSlots; ++s) {
      put(column.Slot(s).data(), column.Slot(s).size() * sizeof(column.Slot(s)[0]));
    }
  } else {
    put(column.data(), column.size() * sizeof(column[0]));
  }
}

}  // namespace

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
      Log(kLogNotLoaded, refusal.c_str(), 0);
      logged = true;
      return;
    }
    std::uint32_t size = 0;
    if (!OpenForLoad(&size)) {
      SetFailed();
      Log(kLogNotLoaded, load_failure(), load_error());
      logged = true;
      return;
    }
    // The image of the file as read, for the write-back at unload; a
    // failed allocation has set the failed flag.
    if (!AllocateImage(size)) return;
    if (size == 0) {
      // A new database: the header alone, written at once.
      Close();
      const std::uint32_t zero[3] = {0, 0, 0};
      KFileReplaceReport report;
      if (AppendBytes(kImageMagic, kImageMagicSize) && AppendBytes(zero, sizeof zero)) {
        LogSave(WriteBack(/*keep_backup=*/false, &report), report,
                kLogNewNotSaved);
      }
      return;
    }
    std::uint32_t kept = 0;  // bytes of the image filled
    const ImageStream image(*this, size, std::min(chunk_bytes, kLoadBlockBytes),
                            [&](const char* p, std::size_t n) {
                              while (n > 0) {
                                const std::size_t c = kept / chunk_bytes;
                                const std::uint32_t at = kept % chunk_bytes;
                                const std::size_t k = std::min<std::size_t>(n, chunk_length(c) - at);
                                std::memcpy(mutable_chunk(c) + at, p, k);
                                kept += static_cast<std::uint32_t>(k);
                                p += k;
                                n -= k;
                              }
                            });
    const LoadFault fault = Parse(image);
    if (fault == LoadFault::kNone) return;
    SetFailed();
    logged = true;
    if (fault == LoadFault::kUnreadable) {
      Log(kLogNotLoaded, "it cannot be read", image.error());
    } else if (fault == LoadFault::kChanged) {
      Log(kLogNotLoaded,
          "it changed while it was read (another program wrote to it meanwhile): load it again",
          0);
    } else {
      const std::string detail =
          "it is not a database this library reads: " + KRefusedNextStep(this->path(), true);
      Log(kLogNotLoaded, detail.c_str(), 0);
    }
  });
  Close();  // also after an allocation failure in the middle of the read
  // Nothing of a file that did not load is kept, and the counts read 0.
  if (failed()) DropEverything();
  if (failed() && !logged) Log(kLogNotLoaded, "out of memory", 0);
}

KNickSysFile::KNickSysFile(const char* path, std::uint32_t growth_step, Refused refused)
    : KBufFile(path, growth_step), record_count_(0), group_count_(0), sort_type_(0) {
  SetFailed();
  Log(kLogNotLoaded, refused.reason, 0);
}

KNickSysFile::~KNickSysFile() {
  KFileReplaceReport report;
  const bool saved = Release(&report);
  LogSave(saved, report, kLogNotSavedAtUnload);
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
  const bool failed_load = std::strcmp(what, kLogNotLoaded) == 0;
  std::snprintf(message, sizeof message, "%s %s%s%s%s%s%s", path(), what,
                detail != nullptr && *detail != '\0' ? ": " : "", detail != nullptr ? detail : "",
                error != 0 ? ": " : "", text,
                failed_load ? "; the file was left untouched, and nothing is saved until "
                              "the module is loaded again"
                            : "");
  KShowSeparators(message, std::min(std::strlen(path()), std::strlen(message)));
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
  Log(kLogFailed, detail, 0);
}

std::string KNickSysFile::LoadRefusal() const {
  const std::string name = FileName();
  switch (kport::Probe(path())) {
    case kport::Kind::kRegular:
      return {};
    case kport::Kind::kOther: {
      const std::string restore = KRestoreStep(path());
      return "it is not a regular file (a directory, FIFO, device or symbolic link): move it "
             "away" + (restore.empty() ? "" : "; then " + restore);
    }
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
  if (kport::Probe((base + kBackupSuffix).c_str()) != kport::Kind::kMissing) {
    const std::string restore = KRestoreStep(path());
    const std::string backup = KShownPath(base + kBackupSuffix);
    return "it is missing, but its backup " + name + kBackupSuffix + " is there: " +
           (restore.empty() ? "copy " + backup + " to " + name : restore) + " (nicksys check " +
           backup + " lists every fault of it); to start a new database, move " + name +
           kBackupSuffix + " away";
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

KNickSysFile::LoadFault KNickSysFile::Parse(const ImageStream& image) {
  // Every read of the file may fail: a fault that a failed read explains
  // is that failure.
  auto fault = [&](LoadFault f) { return image.failed() ? LoadFault::kUnreadable : f; };
  StreamWalk walk(image);
  // Counts that the rest of the file cannot hold are refused before
  // anything is allocated for them.
  if (!walk.Header() || !walk.CountsFit()) return fault(LoadFault::kNotADatabase);
  const ImageLayout& layout = walk.layout();
  const std::uint32_t records = layout.records;
  const std::uint32_t groups = layout.groups;
  const std::int32_t sort_type = layout.sort_type;
  std::vector<char> arena;
  std::vector<std::uint32_t> starts;
  // The ranking names come before the record names: held until the names
  // are indexed, then checked against them.
  std::vector<char> rank_names;
  std::vector<std::uint32_t> rank_starts;
  std::vector<float> rank_values;
  // The walk measures each section (reading a section of entries through
  // once); then the section is read into its column, entries into an arena
  // of the measured size.
  while (const SectionFormat* f = walk.Next(nullptr)) {
    const ImageSpan span = layout[f->section];
    const std::uint32_t n = SectionEntries(*f, records, groups);
    if (f->kind != SectionKind::kValues && !ReadEntries(image, *f, span, n, &arena, &starts)) {
      return fault(LoadFault::kChanged);
    }
    bool taken = true;
    if (f->section == ImageSection::kRankNames) {
      rank_names.swap(arena);
      rank_starts.swap(starts);
    } else if (f->section == ImageSection::kRankValues) {
      image.ReadValues(span.offset, n, &rank_values);
    } else {
      taken = VisitSectionColumn(*this, f->section, [&](auto& column) {
        return TakeSection(image, *f, span, n, &arena, &starts, &column);
      });
    }
    if (!taken || image.failed()) return fault(LoadFault::kNotADatabase);
  }
  if (!walk.whole()) return fault(LoadFault::kNotADatabase);
  // The bytes after the last section too, so that every byte was seen.
  if (!image.Finish()) return LoadFault::kUnreadable;
  ForEachRecordColumn(*this, [&](auto& column, ImageSection s) {
    if (s == kNotStored) ColumnAppend(column, records);
  });
  ImageProblem problem;
  if (records > 0) {
    std::size_t unicks = 0;
    for (std::uint32_t i = 0; i < records; ++i) unicks += !text_[kUnick].Text(i).empty();
    unick_slots_.Reserve(unicks);
    group_slots_.AddColumn(records);
    unick_slots_.AddColumn(records);
    if (!IndexNames(names_, &record_index_, ImageSection::kNames, &problem)) {
      return LoadFault::kNotADatabase;
    }
    if (sort_type != 0) {
      const ImageBytes held(reinterpret_cast<const std::uint8_t*>(rank_names.data()),
                            static_cast<std::uint32_t>(rank_names.size()));
      if (!MapRanking(held, rank_starts, names_, record_index_, &rank_record_, &rank_pos_,
                      &problem)) {
        return LoadFault::kNotADatabase;
      }
      rank_value_ = std::move(rank_values);
    }
  }
  if (groups > 0 && !IndexNames(group_names_, &group_index_, ImageSection::kGroupNames, &problem)) {
    return LoadFault::kNotADatabase;
  }
  record_count_ = records;
  record_slots_.Reset(records);
  rank_slots_.Reset(sort_type != 0 ? records : 0);
  group_count_ = groups;
  sort_type_ = sort_type;
  return LoadFault::kNone;
}

void KNickSysFile::DropEverything() {
  ForEachRecordColumn(*this, [](auto& column, ImageSection) { ColumnClear(column); });
  ForEachGroupColumn(*this, [](auto& column, ImageSection) { ColumnClear(column); });
  ColumnClear(rank_record_);
  ColumnClear(rank_value_);
  ColumnClear(rank_pos_);
  record_index_.Clear();
  group_index_.Clear();
  unick_slots_.Clear();
  curnick_slots_.Clear();
  group_slots_.Clear();
  record_slots_ = LiveSlots();
  rank_slots_ = LiveSlots();
  record_count_ = group_count_ = 0;
  sort_type_ = 0;
  Discard();
  load_failed_ = 1;
}

std::uint64_t KNickSysFile::ImageSize() const {
  // The values' from the counts, the texts' from their columns.
  const std::uint32_t r = record_count_;
  const std::uint32_t g = group_count_;
  std::uint64_t total = 0;
  for (const SectionFormat& f : kImageSections) {
    if (!SectionPresent(f, r, g, sort_type_)) continue;
    if (f.kind == SectionKind::kHeader) {
      total += kImageHeaderSize;
    } else if (f.kind == SectionKind::kValues) {
      total += std::uint64_t{SectionEntries(f, r, g)} * f.slots * f.width;
    } else if (f.section == ImageSection::kRankNames) {
      total += names_.PackedSize();
    } else {
      VisitSectionColumn(*this, f.section, [&](const auto& column) {
        if constexpr (requires { column.PackedSize(); }) total += column.PackedSize();
        return true;
      });
    }
  }
  return total;
}

template <typename Put>
void KNickSysFile::WriteSections(Put&& put) const {
  auto section = [&](const SectionFormat& f, auto& out) {
    switch (f.section) {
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
          out(v.data(), v.size());
        }
        break;
      }
      case ImageSection::kRankValues: PutColumn(rank_value_, out); break;
      default:
        VisitSectionColumn(*this, f.section, [&](const auto& column) {
          PutColumn(column, out);
          return true;
        });
    }
  };
  WriteImageSections(record_count_, group_count_, sort_type_, section, put);
}

void KNickSysFile::SaveDatabase() {
  Guarded([&] {
    // The file holds the records densely: the deleted ones' slots go first.
    Compact();
    const std::uint64_t total = ImageSize();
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
    WriteSections([&](const void* src, std::size_t n) {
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
    });
    if (written != total) {
      // The columns disagree with their own sizes: such an image is not
      // the database, and the file is better left as it is.
      SetFailed();
      return;
    }
    // The file this save replaces is kept as the backup.
    KFileReplaceReport report;
    LogSave(WriteBack(/*keep_backup=*/true, &report), report,
            kLogNotSaved);
  });
}

std::size_t KNickSysFile::ColumnMemoryBytes() const {
  std::size_t n = record_index_.MemoryBytes() + group_index_.MemoryBytes();
  auto add = [&](const auto& column, ImageSection) { n += ColumnBytes(column); };
  ForEachRecordColumn(*this, add);
  ForEachGroupColumn(*this, add);
  n += ColumnBytes(rank_record_) + ColumnBytes(rank_pos_) + ColumnBytes(rank_value_);
  n += record_slots_.MemoryBytes() + rank_slots_.MemoryBytes();
  n += unick_slots_.MemoryBytes() + curnick_slots_.MemoryBytes() + group_slots_.MemoryBytes();
  return n;
}
