// KNickSysFile: the player database. Records, groups and the ranking list,
// kept column-wise in memory and loaded from and saved to one file through
// the whole-file image of KBufFile. The byte layout is in FORMAT.md.
//
// Sections of this class, each in its own .cc file:
//   load, save, counts          knicksysfile.cc
//   records and lookups         knicksysfile_records.cc
//   (statistics, ranking, groups, profile fields, identification and
//    eaddress lists follow in knicksysfile_<family>.cc)
#ifndef NICKSYS_NICKSYS_KNICKSYSFILE_H_
#define NICKSYS_NICKSYS_KNICKSYSFILE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "nicksys/eaddrlist.h"
#include "nicksys/kbuffile.h"
#include "nicksys/nameindex.h"
#include "nicksys/textcolumn.h"

using EaddrColumn = ArenaColumn<EaddrListSize>;

// Invariants:
//   - every per-record column and block has record_count() entries, every
//     per-group one group_count(); entry i of each belongs to record i;
//   - record_index_ maps every record's folded name to its index, and
//     group_index_ every group's (names are unique under folding);
//   - while sort_type_ != 0, rank_record_ holds every record index exactly
//     once in ranking order, rank_value_ the value of each position, and
//     rank_pos_[i] is the position of record i; while it is 0 they are
//     empty;
//   - while failed(), nothing changes, lookups find nothing, and the file is
//     never written again.
class KNickSysFile : public KBufFile {
 public:
  static constexpr std::int32_t kNoIndex = -1;
  static constexpr std::size_t kNumStats = 120;
  static constexpr std::size_t kSetSlots = 20;
  static constexpr std::size_t kLocksetSlots = 30;
  static constexpr std::size_t kPrivSlots = 30;
  static constexpr std::size_t kGsetSlots = 10;
  static constexpr std::size_t kGprivSlots = 30;
  static constexpr std::size_t kMagicSize = 32;
  static constexpr std::size_t kHeaderSize = 44;

  // The per-record texts besides the name.
  enum TextField {
    kUgroup, kTitle, kTitletv, kInfo, kNotes, kAddress, kPass, kCurnick,
    kCuraddress, kEmail, kUnick, kNumTextFields
  };

  // Builds the database on `path` and loads it: a missing or empty file (in
  // an existing directory) is created with an empty header; a file that
  // cannot be read, has another magic, is cut off before its counts are
  // satisfied, holds an eaddress count above 10 or contradicts itself
  // (duplicate names, a ranking that is not the records) leaves the
  // database failed, and that file is then never written.
  KNickSysFile(const char* path, std::uint32_t growth_step);
  // Frees the columns; the image of the last load or save is written back
  // to the file (KBufFile), unless failed.
  ~KNickSysFile();

  // ----------------------------------------------------------- load, save
  // Rebuilds the image from the columns and replaces the file with it. Does
  // nothing when failed; an allocation failure sets the failed flag, and a
  // failed write leaves the previous file whole.
  void SaveDatabase();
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
  // Index of the record named `name`, added with defaults when absent; or
  // kNoIndex when failed (also when adding failed).
  std::int32_t FindOrAddRecord(const char* name);

  // Name of record `index` (database order). REQUIRES: index < count.
  std::string_view RecordName(std::uint32_t index) const {
    return names_.Text(index);
  }

  // ------------------------------------------------- statistics, ranking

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

  // Bytes held by the columns and indexes (not the image), for benchmarks.
  std::size_t ColumnMemoryBytes() const;

 private:
  // Runs `body` unless failed; an allocation failure inside it sets the
  // failed flag, since the columns may then disagree with one another.
  template <typename Body>
  void Guarded(Body&& body) {
    if (failed()) return;
    try {
      body();
    } catch (...) {
      SetFailed();
    }
  }
  bool Parse();
  void AppendRecordDefaults(const char* name);

  // -- private helpers of statistics and ranking

  // -- private helpers of groups, profile fields, identification
  std::int32_t FindOrAddGroup(const char* name);
  TextColumn& GroupText(GroupTextField field);
  const TextColumn& GroupText(GroupTextField field) const;
  std::vector<std::int32_t>& TimeColumn(TimeField field);
  const std::vector<std::int32_t>& TimeColumn(TimeField field) const;

  // -- private helpers of eaddress lists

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
  NameIndex record_index_;
  std::uint32_t record_count_;

  // Per-group columns and blocks.
  TextColumn group_names_;
  TextColumn gtitle_;
  TextColumn gtitletv_;
  TextColumn ginfo_;
  SlotBlock<std::uint8_t, kGsetSlots> gset_;
  SlotBlock<std::uint8_t, kGprivSlots> gpriv_;
  NameIndex group_index_;
  std::uint32_t group_count_;

  // The ranking list of the last sort.
  std::int32_t sort_type_;                   // stat index + 1; 0 = no ranking
  std::vector<std::uint32_t> rank_record_;   // record at each position
  std::vector<float> rank_value_;            // value at each position
  std::vector<std::uint32_t> rank_pos_;      // position of each record
};

#endif  // NICKSYS_NICKSYS_KNICKSYSFILE_H_
