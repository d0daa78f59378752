// KNickSysFile: loading the database file into the columns, saving the
// columns back into the image, and the counts.
#include "nicksys/knicksysfile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nicksys/imagebytes.h"
#include "nicksys/imageformat.h"
#include "nicksys/imagehash.h"
#include "nicksys/imagereader.h"
#include "nicksys/klog.h"
#include "nicksys/textscan.h"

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
  if (f.kind == SectionKind::kTexts) {
    std::uint32_t want = n;
    const std::size_t used = TakeTexts(arena->data() + 1, end - 1, &want, [&](std::size_t at) {
      starts->push_back(static_cast<std::uint32_t>(1 + at));
    });
    return want == 0 && 1 + used == end;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(arena->data());
  std::size_t at = 1;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (at >= end) return false;
    const std::size_t size = MeasureEaddrList(base + at, end - at);
    if (size == 0) return false;
    starts->push_back(static_cast<std::uint32_t>(at));
    at += size;
  }
  return at == end;
}

// Section `f` of `image`, of `n` entries at `span`, into the empty column
// that the file loads it into: a column of entries takes `*arena` and
// `*starts` (ReadEntries), or `n` empty entries when the arena was left
// empty; a block or column of values reads its bytes.
// False when the column is not of the row's kind (a text column for a
// section of values, say), which fails every load.
template <typename Bytes, std::size_t (*E)(const char*), std::uint64_t M>
bool TakeSection(const Bytes&, const SectionFormat& f, ImageSpan, std::uint32_t n,
                 std::vector<char>* arena, std::vector<std::uint32_t>* starts,
                 ArenaColumn<E, M>* column) {
  const bool texts = E == &TextEntrySize;
  if (texts != (f.kind == SectionKind::kTexts) || f.kind == SectionKind::kValues) return false;
  if (arena->empty()) {
    column->AppendEmpty(n);  // every entry empty: nothing was read into the arena
  } else {
    column->Adopt(std::move(*arena), std::move(*starts));
  }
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

KNickSysFile::KNickSysFile(const char* path, std::uint32_t chunk_bytes)
    : KBufFile(path, chunk_bytes),
      record_count_(0),
      group_count_(0),
      sort_type_(0),
      last_(path) {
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
    if (size == 0) {
      // A new database: the header alone, written at once.
      Close();
      WriteColumns(Target::kNoBackup, kLogNewNotSaved);
      return;
    }
    // Nothing of the image is kept: its hash, as the bytes stream by, and
    // the record of the file (with a second name of the module's own) are
    // what the write-back at unload needs.
    ImageHash hash;
    const ImageStream image(*this, size, std::min(chunk_bytes, kLoadBlockBytes),
                            [&](const char* p, std::size_t n) { hash.Update(p, n); });
    const LoadFault fault = Parse(image);
    if (fault == LoadFault::kNone) {
      Close();  // (the second name is made of the closed file)
      RecordLoaded(size, hash.Digest());
      return;
    }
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

KNickSysFile::KNickSysFile(const char* path, Refused refused)
    : KBufFile(path),
      record_count_(0),
      group_count_(0),
      sort_type_(0),
      last_(path) {
  SetFailed();
  Log(kLogNotLoaded, refused.reason, 0);
}

KNickSysFile::~KNickSysFile() {
  if (!failed()) WriteBackAtUnload();
  last_.Forget();
}

void KNickSysFile::LogForeign(const char* detail, const std::string& kept) const {
  const std::size_t slash = kept.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? kept : kept.substr(slash + 1);
  const std::string text = std::string(detail) + "; it is kept as " + name;
  Log("is not the file this bot last loaded or saved (another program replaced it or wrote "
      "into it)", text.c_str(), 0);
}

void KNickSysFile::WriteBackAtUnload() {
  using State = KLastFile::State;
  try {
    const State state = last_.Compare();
    if (state == State::kSame || state == State::kNone) return;  // nothing to write
    if (state == State::kUnknown) {
      Log(kLogNotSavedAtUnload, "it cannot be looked at, so it is left as it is",
          kport::LastError());
      return;
    }
    // A second name that another program deleted too holds nothing to put
    // back: the bot's state is what is left of the database.
    const bool image = last_.has_image(state) &&
                       kport::Probe(last_.image_path()) == kport::Kind::kRegular;
    if (state == State::kMissing && !image) {
      // Nothing of the last save is left to put back: the bot's state does.
      Log("is missing at unload, and the bot's last save cannot be put back",
          "the bot's current state is saved in its place", 0);
      WriteColumns(Target::kNoBackup, kLogNotSavedAtUnload);
      return;
    }
    if (state == State::kMissing || image) {
      // Deleted, renamed over, or written into while a copy of the last
      // save lives: the last save goes back, another program's file kept.
      std::string kept;
      if (state != State::kMissing) {
        if (!last_.KeepAside("other", &kept)) {
          Log(kLogNotSavedAtUnload,
              "it is not the file this bot last loaded or saved, and it could not be kept "
              "under a name of its own, so it is left as it is",
              kport::LastError());
          return;
        }
        if (!kept.empty()) {
          LogForeign("at unload the bot's last save is put back in its place", kept);
        }
      }
      const char* step = nullptr;
      if (!last_.PutBack(&step)) Log(kLogNotSavedAtUnload, step, kport::LastError());
      return;
    }
    // Written in place, and the last save went with it. The bot's state is
    // saved beside it first; then, with the columns freed, the file is
    // read: one that loads as a database stays, and one that does not (cut,
    // emptied) is kept aside and the bot's state takes its place.
    std::string side;
    if (!WriteColumns(Target::kSide, kLogNotSavedAtUnload, nullptr, &side)) return;
    DropEverything();
    if (FileLoads()) {
      LogForeign("it loads as a database and stays; the bot's state at unload is kept beside "
                 "it", side);
      return;
    }
    std::string kept;
    if (!last_.KeepAside("other", &kept)) {
      LogForeign("it does not load as a database, and could not be kept under another name: "
                 "it stays, and the bot's state at unload is kept beside it", side);
      return;
    }
    LogForeign("it does not load as a database, and the bot's state at unload takes its place",
               kept);
    KFileReplaceReport report;
    LogSave(KFileReplace(side.c_str(), path(), nullptr, &report), report, kLogNotSavedAtUnload);
  } catch (const std::bad_alloc&) {
    Log(kLogNotSavedAtUnload, "out of memory", 0);
  }
}

bool KNickSysFile::FileLoads() const {
  // Walked as the loader walks it, streamed in blocks: nothing of it is kept.
  KFile file(path());
  if (!file.OpenWaiting(KFile::kModeRead)) return false;
  const std::uint64_t size = file.Size();
  if (size == KFile::kNoSize || size >= 0xFFFFFFFFu) return false;
  const ImageStream image(file, static_cast<std::uint32_t>(size),
                          std::min(chunk_bytes(), kLoadBlockBytes));
  StreamWalk walk(image);
  if (!walk.Header() || !walk.CountsFit()) return false;
  while (walk.Next(nullptr) != nullptr) {
  }
  return walk.whole() && !image.failed();
}

void KNickSysFile::RecordLoaded(std::uint32_t size, std::uint64_t hash) {
  if (!load_stamped()) return;  // nothing to tell the file by: the unload leaves it alone
  // Out of memory for the record fails the load, as any allocation of it.
  if (!last_.Record(load_stamp(), load_clock(), size, hash) && last_.out_of_memory()) {
    throw std::bad_alloc();
  }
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
                out_of_memory_ ? "out of memory" : "the image would break the file format");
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
    // Entries of one byte each are all empty, as the walk saw them: there is
    // nothing to read again, and the column holds no offsets for them.
    const bool all_empty = f->kind != SectionKind::kValues && span.size == n &&
                           f->section != ImageSection::kRankNames;
    arena.clear();
    starts.clear();
    if (f->kind != SectionKind::kValues && !all_empty &&
        !ReadEntries(image, *f, span, n, &arena, &starts)) {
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

namespace {

// The save streams the image through one block of this size (or of the
// chunk size, when that is smaller, as the tests make it), so that it
// needs no copy of the file in memory.
constexpr std::uint32_t kSaveBlockBytes = 1u << 20;

}  // namespace

bool KNickSysFile::StreamColumns(KFileTemp* tmp, std::uint64_t total, kport::FileStamp* stamp,
                                 std::int64_t* stamped_at,
                                 std::uint64_t* hash, KFileReplaceReport* report) const {
  const std::uint32_t block_bytes = std::min(chunk_bytes(), kSaveBlockBytes);
  std::unique_ptr<char[]> block(new (std::nothrow) char[block_bytes]);
  if (!block) {
    report->failed_step = "allocate";
    return false;
  }
  const char* step = "create";
  bool ok = tmp->Begin();
  // The new file gets the mode, owner and group of the one it replaces.
  if (ok) {
    step = "set permissions";
    ok = tmp->CopyOwnership(path());
  }
  if (ok) step = "write";
  ImageHash h;
  std::uint32_t used = 0;
  std::uint64_t written = 0;
  auto emit = [&] {
    if (ok && used > 0) {
      h.Update(block.get(), used);
      ok = tmp->WriteFully(block.get(), used);
    }
    used = 0;
  };
  if (ok) {
    WriteSections([&](const void* src, std::size_t n) {
      const char* p = static_cast<const char*>(src);
      written += n;
      while (ok && n > 0) {
        const std::size_t k = std::min<std::size_t>(n, block_bytes - used);
        std::memcpy(block.get() + used, p, k);
        used += static_cast<std::uint32_t>(k);
        p += k;
        n -= k;
        if (used == block_bytes) emit();
      }
    });
    emit();
  }
  if (ok && written != total) {
    // The columns disagree with their own sizes: such an image is not the
    // database, and the file is better left as it is.
    report->failed_step = "measure";
    return false;
  }
  if (ok) {
    step = "flush";
    ok = tmp->Flush();
  }
  if (ok) {
    tmp->Close();  // (closing an open file cannot fail)
    step = "look at";
    *stamped_at = kport::FileClock();
    ok = kport::Stamp(tmp->path(), stamp);
  }
  if (!ok) {
    report->failed_step = step;
    report->error = kport::LastError();
    return false;
  }
  *hash = h.Digest();
  return true;
}

bool KNickSysFile::WriteColumns(Target target, const char* failed_what, const char* backup_from,
                                std::string* side) {
  // The file holds the records densely: the deleted ones' slots go first.
  // (Compact allocates before it moves anything, so running out of memory
  // there changes nothing.)
  Compact();
  const std::uint64_t total = ImageSize();
  if (total > 0xFFFFFFFFu) {
    SetFailed();  // sizes in this format are 32-bit: the image cannot exist
    return false;
  }
  KFileReplaceReport report;
  KFileTemp tmp(path());
  kport::FileStamp stamp;
  std::uint64_t hash = 0;
  std::int64_t stamped_at = 0;
  if (!StreamColumns(&tmp, total, &stamp, &stamped_at, &hash, &report)) {
    LogSave(false, report, failed_what);
    return false;
  }
  bool replaced = false;
  if (target == Target::kSide) {
    // A file of its own beside the database, under a fresh name.
    KFileStemLock stem;
    if (stem.Take(path())) {
      *side = std::string(stem.stem.get()) + ".current";
      replaced = KFileReplace(tmp.path(), side->c_str(), nullptr, &report);
    } else {
      report.failed_step = "create";
      report.error = kport::LastError();
    }
    if (replaced) tmp.Keep();
    LogSave(replaced, report, failed_what);
    return replaced;
  }
  const std::string bak = std::string(path()) + kBackupSuffix;
  replaced = KFileReplace(tmp.path(), path(),
                          target == Target::kWithBackup ? bak.c_str() : nullptr, &report,
                          backup_from);
  if (replaced) tmp.Keep();
  LogSave(replaced, report, failed_what);
  if (replaced) {
    try {
      last_.Record(stamp, stamped_at, total, hash);
    } catch (const std::bad_alloc&) {
      last_.Forget();  // saved; without a record the unload leaves the file alone
    }
  }
  return replaced;
}

void KNickSysFile::SaveDatabase() {
  if (failed()) return;
  try {
    // A file that is not the one this module last loaded or saved was put
    // there by someone else: it is kept under a name of its own, so that
    // neither this save nor the next one's backup rotates it away, and the
    // backup stays this module's own previous save where that still exists.
    const KLastFile::State state = last_.Compare();
    const char* backup_from = nullptr;
    if (state == KLastFile::State::kReplaced || state == KLastFile::State::kWrittenInPlace) {
      std::string kept;
      if (!last_.KeepAside("other", &kept)) {
        Log(kLogNotSavedForeign,
            "it is not the file this bot last loaded or saved, and it could not be kept "
            "under a name of its own", kport::LastError());
        return;
      }
      if (!kept.empty()) LogForeign("savedata replaces it", kept);
    }
    Target target = Target::kWithBackup;
    if (state != KLastFile::State::kSame && state != KLastFile::State::kNone &&
        state != KLastFile::State::kUnknown) {
      // The backup is the previous save, kept by the module's second name;
      // where that went with a write in place, the backup stays as it is.
      if (last_.has_image(state)) {
        backup_from = last_.image_path();
      } else {
        target = Target::kNoBackup;
      }
    }
    WriteColumns(target, kLogNotSaved, backup_from);
  } catch (const std::bad_alloc&) {
    // Out of memory before the file was touched: this save fails, the
    // database stays as it was, and the next savedata may well succeed.
    if (!failed()) {
      Log(kLogNotSaved,
          "out of memory; the database is kept in memory, and the next savedata tries again",
          0);
    }
  }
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
