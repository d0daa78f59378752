// KNickSysFile: the player database. Records, groups and the ranking list,
// kept column-wise in memory and loaded from and saved to one file, which
// is streamed in blocks both ways (no image of it is kept); KLastFile
// records the file of the last load or save. The byte layout is in
// FORMAT.md.
//
// Sections of this class, each in its own .cc file:
//   load, save, counts          knicksysfile.cc
//   records and lookups         knicksysfile_records.cc
//   (statistics, ranking, groups, profile fields, identification and
//    eaddress lists follow in knicksysfile_<family>.cc)
#ifndef NICKSYS_NICKSYS_KNICKSYSFILE_H_
#define NICKSYS_NICKSYS_KNICKSYSFILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nicksys/eaddrlist.h"
#include "nicksys/imagebytes.h"
#include "nicksys/imageformat.h"
#include "nicksys/kbuffile.h"
#include "nicksys/klastfile.h"
#include "nicksys/liveslots.h"
#include "nicksys/nameindex.h"
#include "nicksys/statvalue.h"
#include "nicksys/textcolumn.h"
#include "nicksys/textslots.h"
#include "util/keyedhash.h"

using EaddrColumn = ArenaColumn<EaddrListSize>;

// Records live in storage slots: a delete only marks its slot dead, so that
// nothing after it moves, and record_slots_ translates between a slot and
// the dense record index every command sees (the live slots before it). The
// ranking keeps its positions the same way in rank_slots_. Dead slots are
// squeezed out (Compact) before a save, and once they pass a quarter of
// the slots.
//
// Invariants:
//   - every per-record column and block has record_slots_.slots() entries,
//     entry s of each belonging to the record in slot s; record_count_ is
//     the number of live slots; slot order is record order;
//   - a dead slot keeps the values its record had, which no operation
//     reads, and has no entry in the name index or among the ranking's
//     live positions;
//   - unick_slots_ holds, for every non-empty unick text (folded) of a live
//     record, the slots of the live records that have it; curnick_slots_
//     the same of the curnick texts of identified live records;
//   - group_slots_ holds, for every non-empty ugroup text (folded) of a
//     live record, the slots of the live records that have it;
//   - record_index_ maps every live record's folded name to its slot, and
//     group_index_ every group's to its index (names are unique under
//     folding); every per-group column has group_count() entries;
//   - while sort_type_ != 0, rank_record_ holds, at the live positions of
//     rank_slots_, every live record's slot exactly once in ranking order,
//     rank_value_ the value of each position, and rank_pos_[s] is the
//     position of the record in slot s; while it is 0 they are empty and
//     rank_slots_ has no slots;
//   - while failed(), nothing changes, lookups find nothing, and the file is
//     never written again.
//
// The database holds its file privately: the file's own operations (Write,
// Remove, ...) would put file and columns out of step, so only the failed
// flag is open to callers.
class KNickSysFile : private KBufFile {
 public:
  using KBufFile::failed;  // sticky; see the invariants

  // The slots of the banks and the header's size are the format's
  // (imageformat.h: kNumStats, kSetSlots, ..., kImageHeaderSize).
  static constexpr std::int32_t kNoIndex = -1;
  // The file is read in blocks of at most this many bytes (no more than
  // `chunk_bytes`).
  static constexpr std::uint32_t kLoadBlockBytes = 1u << 20;

  // The per-record texts besides the name.
  enum TextField {
    kUgroup, kTitle, kTitletv, kInfo, kNotes, kAddress, kPass, kCurnick,
    kCuraddress, kEmail, kUnick, kNumTextFields
  };

  // Builds the database on `path` and loads it: a missing or empty file (in
  // an existing directory) is created with an empty header; a file that
  // cannot be read, has another magic, is cut off before its counts are
  // satisfied, holds an eaddress count above 10 or contradicts itself
  // (duplicate names, a ranking that is not the records), or changes while
  // it is read, leaves the database failed, and that file is then never
  // written. So does a path that is no regular file (a directory, FIFO or
  // symbolic link), and a missing file beside its backup "<path>.bak" (or a
  // temporary an older version left, "<path>.tmp", "<path>.bak.tmp"):
  // nothing is created then. Each such load is logged (klog.h) with its
  // reason. The file is read a block at a time straight into the columns
  // (a section of entries twice: measured, then read into an arena of its
  // size), so a load needs no copy of the file beside them.
  // `chunk_bytes` caps the blocks the file is read and written in
  // (kLoadBlockBytes, and the save's block), as tests make them small.
  explicit KNickSysFile(const char* path, std::uint32_t chunk_bytes = kDefaultChunkBytes);
  // A database on `path` that is not loaded at all, for a module that must
  // keep off the file (another bot has it in use): failed from the start,
  // it reads and writes nothing, and logs that it is not loaded, saying
  // `reason`.
  struct Refused {
    const char* reason;
  };
  KNickSysFile(const char* path, Refused refused);
  // Frees the columns, after the write-back of the last load or save,
  // unless failed: nothing when the file still holds it; put back when the
  // file was deleted or replaced (the other file kept under a name of its
  // own); when the file was written in place, the bot's state saved beside
  // it (it loads) or in its place (it does not, and is kept aside). What
  // it does beyond nothing, and a failure, is logged.
  ~KNickSysFile();

  // ----------------------------------------------------------- load, save
  // Streams the image of the columns to a temporary and replaces the file
  // with it, keeping the replaced file as "<path>.bak"; a file there that
  // this module did not load or save is first kept under a name of its own,
  // and the backup is then this module's previous save. Does nothing when
  // failed. Out of memory fails the save alone (the file is not touched and
  // the database stays usable); a failed write leaves the previous file
  // whole. Failures, and a backup that could not be kept, are logged.
  void SaveDatabase();
  // Logs that the database became failed during `operation` (the name of
  // a command, say), and why as far as it is known. Nothing when not failed.
  void LogFailedDuring(const char* operation) const;
  std::uint32_t record_count() const { return record_count_; }
  std::uint32_t group_count() const { return group_count_; }
  std::int32_t sort_type() const { return sort_type_; }

  // ------------------------------------------------------------- records
  // Index of the record named `name` (ASCII letters folded), or kNoIndex
  // when there is none or the database is failed.
  std::int32_t FindRecord(std::string_view name) const;
  // Position of `name` in the ranking list, or kNoIndex (also without one).
  std::int32_t FindRankPosition(std::string_view name) const;
  // Appends a record with default values; a duplicate name is ignored.
  // While a ranking exists the name joins its bottom with the value 0.0.
  void AddRecord(const char* name);
  // Removes the record; later records move down by one.
  void DeleteRecord(const char* name);
  // Gives the record `old_name` the name `new_name`, unless a record of the
  // new name exists (also the record itself in other letter case) or none
  // of the old name does.
  void RenameRecord(const char* new_name, const char* old_name);
  // Removes every record and the ranking list (sort type 0); groups stay.
  void ClearRecords();
  // Name of the first identified record whose curnick is `nick`, or "".
  // The view is valid until the database changes.
  std::string_view FindUserByCurnick(std::string_view nick) const;
  // Name of the first record whose unick is `text`, or "".
  std::string_view FindUserByUnick(std::string_view text) const;

  // ------------------------------------------------- statistics, ranking
  // (The stat indexes and the derived values are statvalue.h's.)

  // Changes stored stat `stat` of the record by `amount` as `how` says
  // (ChangedStat: 32-bit wrap), adding the record with defaults when
  // absent. A stat of 120 or more changes nothing and adds no record.
  // IncStat, DecStat and SetStat are its three changes.
  void ChangeStat(const char* name, std::uint32_t stat, std::int32_t amount,
                  StatChange how);
  void IncStat(const char* name, std::uint32_t stat, std::int32_t amount);
  void DecStat(const char* name, std::uint32_t stat, std::int32_t amount);
  void SetStat(const char* name, std::uint32_t stat, std::int32_t value);
  // Adds amounts[s] to stored stat s of the record for every s (32-bit
  // wrap), adding the record with defaults when absent: IncStat of each
  // stat in turn, with one lookup.
  void IncStats(const char* name, const std::int32_t (&amounts)[kNumStats]);
  // Stored stat `stat` of every record becomes v + v * factor (IncAllStats)
  // or v - v * factor, truncated toward zero, its low 32 bits stored; a
  // result that is no finite number leaves v. Stat >= 120: nothing.
  void IncAllStats(std::uint32_t stat, double factor);
  void DecAllStats(std::uint32_t stat, double factor);
  // Adds every stored stat of `from` to `into`, deletes `from` and ranks all
  // records by scores (sort type 1). Nothing unless both exist and are two
  // different records.
  void MergeStats(const char* into, const char* from);
  // Every stored stat becomes 0; while a ranking exists every ranking value
  // becomes 0.0 and the order stays.
  void ClearStats();
  // The record's value for stat index `stat`: the stored value, the ratio
  // to numgames (0 without games) or the rating; -1.0 when absent or failed.
  double StatValue(std::string_view name, std::uint32_t stat) const;

  // Ranks every record by its value for `stat` (as StatValue, but ratios of
  // stats 99 to 119 divide by lovenumgames), highest first, equal values in
  // record order; sort type becomes stat + 1. Nothing without records, when
  // failed, or for a stat whose sort type would not be a positive int32.
  void Sort(std::uint32_t stat);
  // Ranking value of the record `name`, or -1.0 when it is not ranked.
  float RankValueByName(std::string_view name) const;
  // Ranking value at 0-based position `pos`, or -1.0 when failed, without a
  // ranking, or when pos is not below the record count.
  float RankValueAt(std::uint32_t pos) const;
  // Name at ranking position `pos`, or "" as for RankValueAt. The view is
  // valid until the database changes.
  std::string_view RankNameAt(std::uint32_t pos) const;
  // Name of record `index` in database order, or "" when failed or out of
  // range; needs no ranking. Valid until the database changes.
  std::string_view RecordNameAt(std::uint32_t index) const;
  // A position qualifies when the StatValue of the record ranked there for
  // `games_stat` is at least `min_games` (without a ranking every position
  // has the value -1). The 1-based place of the position at which the count
  // of qualifying positions, walked from the top (from the bottom when
  // `reverse`), first equals `n`; 0 when it never does.
  std::uint32_t QualifiedPlace(std::int32_t n, std::int32_t min_games,
                               std::uint32_t games_stat, bool reverse) const;
  // The number of qualifying positions.
  std::uint32_t QualifiedCount(std::int32_t min_games, std::uint32_t games_stat) const;

  // ----------------------------------------------------------------- groups
  enum GroupTextField { kGtitle, kGtitletv, kGinfo };
  enum GroupFlagBank { kGset, kGpriv };

  // Index of the group named `name` (ASCII letters folded), or kNoIndex
  // when there is none or the database is failed.
  std::int32_t FindGroup(std::string_view name) const;
  // Appends a group with empty texts and all flags 0; a duplicate name is
  // ignored.
  void AddGroup(const char* name);
  // Removes the group (later groups move down by one) and empties the
  // ugroup of every record that named it.
  void DeleteGroup(const char* name);
  // Gives the group `old_name` the name `new_name`, unless a group of the new
  // name exists (also the group itself in other letter case) or none of the
  // old name does; members' ugroup then reads `new_name`.
  void RenameGroup(const char* new_name, const char* old_name);
  // Removes every group; the records' ugroup texts stay as they are.
  void ClearGroups();
  // Sets a title or the info text of an existing group; never creates one.
  void SetGroupText(GroupTextField field, const char* group, const char* text);
  // The group's text, or "" when absent or failed. Valid until a change.
  std::string_view GetGroupText(GroupTextField field, std::string_view group) const;
  // Stores `value` at `slot` of the group's bank, adding the group with
  // defaults when absent. Does nothing for a slot beyond the bank (10, 30).
  void SetGroupFlag(GroupFlagBank bank, const char* group, std::size_t slot,
                    std::uint8_t value);
  // The stored byte, or 0 when the group is absent, the slot beyond the bank
  // or the database failed. Never creates the group.
  std::uint8_t GetGroupFlag(GroupFlagBank bank, std::string_view group,
                            std::size_t slot) const;
  // Name of group `index` (creation order), or "" when the index is negative,
  // not below the group count, or the database failed.
  std::string_view GetGroupName(std::int64_t index) const;
  // Number of records whose ugroup is `name` (ASCII letters folded), whether
  // or not such a group exists; 0 when failed.
  std::uint32_t CountGroupMembers(std::string_view name) const;

  // --------------------------------------------------------- profile fields
  enum FlagBank { kSet, kLockset, kPriv };

  // Replaces the record's text in `field`; never creates a record. For
  // kUgroup a non-empty text must name an existing group (stored as given),
  // else nothing changes.
  void SetProfileText(TextField field, const char* name, const char* text);
  // The record's text, or "" when absent or failed. An empty title or
  // titletv shows the record's group's gtitle or gtitletv instead. Valid
  // until the database changes.
  std::string_view GetProfileText(TextField field, std::string_view name) const;
  // Stores `value` at `slot` of the record's bank, adding the record with
  // defaults when absent. Does nothing for a slot beyond the bank (20, 30).
  void SetRecordFlag(FlagBank bank, const char* name, std::size_t slot,
                     std::uint8_t value);
  // The stored byte, or 0 when the record is absent, the slot beyond the
  // bank or the database failed. Never creates the record.
  std::uint8_t GetRecordFlag(FlagBank bank, std::string_view name,
                             std::size_t slot) const;
  // The record's privilege at `slot`: its own byte when 1 (granted) or 255
  // (denied, answered as 0), otherwise its group's gpriv byte, 0 without a
  // group. 0 when the record is absent, the slot beyond 30 or failed.
  std::uint8_t GetEffectivePriv(std::string_view name, std::size_t slot) const;

  // ------------------------------------------------ identification and times
  enum TimeField { kRegtime, kIdenttime, kUnidenttime };

  // Stores the record's time; never creates a record.
  void SetRecordTime(TimeField field, const char* name, std::int32_t value);
  // The record's time, or -1 when absent or failed.
  std::int32_t GetRecordTime(TimeField field, std::string_view name) const;
  // Marks the record identified (true) or not; nothing else of it changes.
  // Never creates a record.
  void SetIdentify(const char* name, bool identified);
  // 1 while the record is identified, else 0 (also absent or failed).
  std::uint8_t GetIdentify(std::string_view name) const;
  // Ends every identification: each identified record gets unidenttime
  // `now` (seconds since 1970), an empty curnick and curaddress, and
  // identify 0. Other records keep all their values.
  void UnidentifyAll(std::int32_t now);

  // ------------------------------------------------------- eaddress lists
  // Adds `address` to the record's list: digits and dots only make an IPv4
  // entry, merged into a wildcard entry once enough of its network is
  // listed; any other text a text entry. A full list drops its oldest entry.
  // Nothing changes for an absent record, an address already listed or
  // covered, or a text beginning with the byte 1 (it would read as IPv4).
  void AddEaddress(std::string_view name, const char* address);
  // Removes entry `position` of the record's list; later entries move up.
  // Nothing for an absent record or a position outside 0 .. count - 1.
  void DeleteEaddress(std::string_view name, std::int32_t position);
  // Number of entries in the record's list; kNoIndex when absent or failed.
  std::int32_t GetEaddressCount(std::string_view name) const;
  // Entry `position` of the record's list: a text entry as stored (a view
  // into the column, valid until the database changes), an IPv4 entry as
  // "a.b.c.d" written into `dotted`; "" when absent, out of range or failed.
  std::string_view GetEaddress(std::string_view name, std::int32_t position,
                               char (&dotted)[kDottedSize]) const;
  // Name of the first record, from the one after `start` (record 0 when
  // `start` is empty), whose list holds `address`: a dotted address matches
  // IPv4 entries, wildcards on either side; other text equal text entries.
  // "" for no match, a `start` that names no record, or failed.
  std::string_view FindByAddress(std::string_view start, std::string_view address) const;
  // As FindByAddress, for the first record whose email is `email` (ASCII
  // letters folded).
  std::string_view FindByEmail(std::string_view start, std::string_view email) const;

  // Bytes held by the columns and indexes (not the image), for benchmarks.
  std::size_t ColumnMemoryBytes() const;

  // ------------------------------------------------------ invariant check
  // True when every invariant above holds, and every eaddress list is whole
  // with at most 10 entries. Otherwise false, with the first broken one
  // described in `*why` (when not null). A database whose load failed must
  // hold nothing: counts 0 and every column, index and image empty; one
  // that failed later may hold anything. For tests, fuzzers and soak runs:
  // it walks every column.
  bool CheckInvariants(std::string* why) const;

 private:
  // Runs `body` unless failed; an allocation failure inside it sets the
  // failed flag, since the columns may then disagree with one another.
  template <typename Body>
  void Guarded(Body&& body) {
    if (failed()) return;
    try {
      body();
    } catch (...) {
      out_of_memory_ = 1;
      SetFailed();
    }
  }
  // Why a load failed, beyond a refusal, an open and an allocation.
  enum class LoadFault : std::uint8_t {
    kNone,
    kNotADatabase,  // the walk or the checks of names refuse it
    kUnreadable,    // a read failed, or the file ended before its size
    kChanged,       // its bytes differ between two reads of a section
  };
  // Reads the file through `image` into the empty columns, indexes and
  // ranking. On a fault they may hold part of the file (DropEverything).
  LoadFault Parse(const ImageStream& image);
  // After a load that worked: records the file (last_), of `size` bytes
  // whose hash is `hash`; out of memory for the record throws
  // std::bad_alloc, which fails the load.
  void RecordLoaded(std::uint32_t size, std::uint64_t hash);
  // Where WriteColumns puts the image of the columns.
  enum class Target {
    kWithBackup,  // over the file, the replaced one (or `backup_from`) kept as .bak
    kNoBackup,    // over the file, .bak left as it is
    kSide,        // a new file "<path>.<digits>.current" beside it, named in `*side`
  };
  // Streams the image of the columns to a temporary and puts it in
  // `target`'s place, logging a failure as `failed_what`; a file put at the
  // path becomes the record (last_). An allocation failure before the file
  // is touched throws std::bad_alloc and changes nothing; an image past the
  // format's 4 GiB fails the database. Run inside a try.
  bool WriteColumns(Target target, const char* failed_what, const char* backup_from = nullptr,
                    std::string* side = nullptr);
  // The streaming behind WriteColumns: the image, in blocks of at most
  // kSaveBlockBytes, into `tmp` (begun here), flushed and closed; its
  // stamp (and the FileClock read just before it) and hash out. False with
  // the step in `report`.
  bool StreamColumns(KFileTemp* tmp, std::uint64_t total, kport::FileStamp* stamp,
                     std::int64_t* stamped_at, std::uint64_t* hash,
                     KFileReplaceReport* report) const;
  // The unload's write-back: nothing when the file is the last load's or
  // save's; that file put back when it was deleted or replaced (another
  // program's file kept under its own name); the columns saved when it was
  // written in place, beside it or in its place. Logs what it did.
  void WriteBackAtUnload();
  // True when the file at the path reads as a whole database image.
  bool FileLoads() const;
  // Logs that the file there is not the module's last one and was kept as
  // `kept`, with `detail`.
  void LogForeign(const char* detail, const std::string& kept) const;
  // Frees every column, index and the ranking, and the image without
  // writing it: what a failed load leaves. Allocates nothing.
  void DropEverything();
  // The size of the file image of the columns. REQUIRES: no dead slots.
  std::uint64_t ImageSize() const;
  // Hands the file image of the columns to `put(bytes, n)` in file order.
  // REQUIRES: no dead slots.
  template <typename Put>
  void WriteSections(Put&& put) const;

  // ------------------------------------------------------- the columns
  // The value of section for a column the file does not hold: empty or 0
  // after every load.
  static constexpr ImageSection kNotStored = ImageSection::kCount;
  // Calls `visit(column, section)` for every per-record column and block
  // of `self` (a KNickSysFile or a const one), each once, with the section
  // of the file it is loaded from and saved to. AppendRecordDefaults,
  // Compact, ClearRecords, the loader, the saver, ColumnMemoryBytes and
  // CheckInvariants walk this list and nothing else, so a new column is
  // its member and one line here (and, when stored, a row of
  // kImageSections); a stored section without its column fails the load.
  template <typename Self, typename Visit>
  static void ForEachRecordColumn(Self& self, Visit&& visit) {
    visit(self.names_, ImageSection::kNames);
    visit(self.stats_, ImageSection::kStats);
    visit(self.text_[kTitle], ImageSection::kTitle);
    visit(self.text_[kTitletv], ImageSection::kTitletv);
    visit(self.text_[kUgroup], ImageSection::kUgroup);
    visit(self.text_[kAddress], ImageSection::kAddress);
    visit(self.text_[kPass], ImageSection::kPass);
    visit(self.text_[kInfo], ImageSection::kInfo);
    visit(self.text_[kNotes], ImageSection::kNotes);
    visit(self.text_[kEmail], ImageSection::kEmail);
    visit(self.text_[kUnick], ImageSection::kUnick);
    visit(self.eaddr_, ImageSection::kEaddr);
    visit(self.regtime_, ImageSection::kRegtime);
    visit(self.identtime_, ImageSection::kIdenttime);
    visit(self.unidenttime_, ImageSection::kUnidenttime);
    visit(self.set_, ImageSection::kSet);
    visit(self.lockset_, ImageSection::kLockset);
    visit(self.priv_, ImageSection::kPriv);
    visit(self.text_[kCurnick], kNotStored);
    visit(self.text_[kCuraddress], kNotStored);
    visit(self.identify_, kNotStored);
  }
  // The same for every per-group column and block.
  template <typename Self, typename Visit>
  static void ForEachGroupColumn(Self& self, Visit&& visit) {
    visit(self.group_names_, ImageSection::kGroupNames);
    visit(self.gtitle_, ImageSection::kGtitle);
    visit(self.gtitletv_, ImageSection::kGtitletv);
    visit(self.ginfo_, ImageSection::kGinfo);
    visit(self.gset_, ImageSection::kGset);
    visit(self.gpriv_, ImageSection::kGpriv);
  }
  // Calls `visit(column)` with the record or group column of section `s`
  // and answers what it answers; false when no column has that section.
  template <typename Self, typename Visit>
  static bool VisitSectionColumn(Self& self, ImageSection s, Visit&& visit) {
    bool answer = false;
    auto pick = [&](auto& column, ImageSection of) {
      if (of == s) answer = visit(column);
    };
    ForEachRecordColumn(self, pick);
    ForEachGroupColumn(self, pick);
    return answer;
  }
  // Logs a line about the database file (klog.h): `what`, then `detail`,
  // then the platform's text for `error` when it is not 0.
  void Log(const char* what, const char* detail, int error) const;
  // Why a load must not even try the file, with what to do about it, or
  // empty: a path that is no regular file, or a missing file beside its
  // backup or a temporary.
  std::string LoadRefusal() const;
  // The file name of the path, for the log's advice.
  std::string FileName() const;
  // Logs what a save's report says beyond success: a save that failed
  // (`failed_what` and the step), a backup that was not kept, a directory
  // flush that failed.
  void LogSave(bool saved, const KFileReplaceReport& report, const char* failed_what) const;
  // Append a record or a group named `name` with default values; the name
  // must not be taken. Run inside Guarded.
  void AppendRecordDefaults(const char* name);
  // Slot of the record named `name`, or kNoIndex when there is none or the
  // database is failed. O(1): the name index.
  std::int32_t FindSlot(std::string_view name) const;
  // Slot of the record named `name`, added with defaults when absent; or
  // kNoIndex when failed (also when adding failed).
  std::int32_t FindOrAddSlot(const char* name);
  // Squeezes the dead slots out of every per-record column, the name index
  // and the ranking, keeping the order: afterwards slot and index agree.
  // O(N); nothing when no slot is dead. Run inside Guarded.
  void Compact();
  void AppendGroupDefaults(const char* name);

  // -- private helpers of statistics and ranking
  void ScaleAllStats(std::uint32_t stat, double factor);
  // The stored statistics of record `record`, as the accessor the
  // functions of statvalue.h read. REQUIRES: record < record count.
  auto StoredStats(std::uint32_t record) const {
    return [this, record](std::size_t s) { return stats_.At(s, record); };
  }
  // Calls `visit(dense_position, qualifier)` for every ranking position in
  // order (from the bottom when `reverse`), the qualifier being StatValue
  // of the record ranked there for `games_stat` (-1 without a ranking),
  // until `visit` answers true; answers whether it did.
  template <typename Visit>
  bool WalkQualifiers(std::uint32_t games_stat, bool reverse, Visit&& visit) const;

  // -- private helpers of groups, profile fields, identification
  std::int32_t FindOrAddGroup(const char* name);
  TextColumn& GroupText(GroupTextField field);
  const TextColumn& GroupText(GroupTextField field) const;
  std::vector<std::int32_t>& TimeColumn(TimeField field);
  const std::vector<std::int32_t>& TimeColumn(TimeField field) const;

  // -- private helpers of eaddress lists
  // Index of the first record a search from `start` looks at: 0 for "",
  // the one after the record `start` names, record_count_ when it names none.
  std::uint32_t SearchStart(std::string_view start) const;

  // Per-record columns and blocks.
  TextColumn names_;                         // the records' names, their keys
  TextColumn text_[kNumTextFields];          // ugroup, title, ... unick
  EaddrColumn eaddr_;                        // eaddress lists in byte form
  std::vector<std::int32_t> regtime_;
  std::vector<std::int32_t> identtime_;
  std::vector<std::int32_t> unidenttime_;
  SlotBlock<std::uint8_t, kSetSlots> set_;
  SlotBlock<std::uint8_t, kLocksetSlots> lockset_;
  std::vector<std::uint8_t> identify_;       // 1 = identified now; not saved
  SlotBlock<std::uint8_t, kPrivSlots> priv_; // 1 granted, 255 denied, else group's
  SlotBlock<std::int32_t, kNumStats> stats_;
  NameIndex record_index_;                   // folded name -> slot
  // getuserbyunick and getnicksysuser answer the first of these without a
  // walk.
  TextSlots unick_slots_{text_[kUnick]};     // live records by unick
  TextSlots curnick_slots_{text_[kCurnick]}; // identified live records by curnick
  LiveSlots record_slots_;                   // live slots, slot <-> index
  std::uint32_t record_count_;               // live records

  // Per-group columns and blocks.
  TextColumn group_names_;
  TextColumn gtitle_;
  TextColumn gtitletv_;
  TextColumn ginfo_;
  SlotBlock<std::uint8_t, kGsetSlots> gset_;
  SlotBlock<std::uint8_t, kGprivSlots> gpriv_;
  NameIndex group_index_;
  std::uint32_t group_count_;
  // Live records per non-empty ugroup text, so that a group's members are
  // counted, renamed and let go without a walk over every record; those
  // with an empty one are the rest.
  TextSlots group_slots_{text_[kUgroup]};

  // The ranking list of the last sort.
  std::int32_t sort_type_;                   // stat index + 1; 0 = no ranking
  std::vector<std::uint32_t> rank_record_;   // slot at each raw position
  std::vector<float> rank_value_;            // value at each raw position
  std::vector<std::uint32_t> rank_pos_;      // raw position of each slot
  LiveSlots rank_slots_;                     // live raw positions <-> places
  std::uint8_t out_of_memory_ = 0;           // 1 = failed for want of memory
  std::uint8_t load_failed_ = 0;             // 1 = the load failed: nothing is held
  KLastFile last_;                           // the file of the last load or save
};

#endif  // NICKSYS_NICKSYS_KNICKSYSFILE_H_
