// The library's log as the host reads it: the lines logged since the last
// look, repeated on standard error, and what they say about the database
// (not loaded, held by another program, not saved) for the exit status.
// The library logs only what loses data or risks it, so every new line is
// worth showing.
#ifndef NICKSYS_CLI_LOGWATCH_H_
#define NICKSYS_CLI_LOGWATCH_H_

#include <cstdint>
#include <ostream>
#include <string>

class LogWatch {
 public:
  // The log of the database at `db_path`.
  explicit LogWatch(const std::string& db_path);

  // From now on: lines already in the log are not shown.
  void Start();
  // Shows on `err` each line logged since the last look (without its time
  // stamp), followed by `at` (such as "after savedata at demo.nss:12")
  // when given, and notes what the lines say. A log that is no regular
  // file with one link is never read; that is said once, with the reason
  // the library refuses it.
  void Look(std::ostream& err, const std::string& at);

  bool not_loaded() const { return not_loaded_; }
  bool held() const { return held_; }
  bool not_saved() const { return not_saved_; }
  void set_not_loaded() { not_loaded_ = true; }
  void set_held() { held_ = true; }
  void set_not_saved() { not_saved_ = true; }

 private:
  void Show(std::ostream& err, const std::string& line, const std::string& at);

  std::string db_path_;
  std::string path_;  // the log's
  std::uint64_t seen_ = 0;      // bytes of the log already looked at
  bool refusal_said_ = false;   // the log's refusal was shown
  bool not_loaded_ = false;     // a "not loaded" line was logged
  bool held_ = false;           // ... because another program held the file
  bool not_saved_ = false;      // a save or the unload's write-back failed,
                                // or the database failed while loaded
};

// What the library's load, saves and unload must have left on disk, looked
// at by the host itself, so that a failure is seen also where the log
// cannot be written (a full disk, a read-only folder, a log that is no
// regular file): a loaded database is held under the library's lock,
// which names this process; a savedata puts a new file in place (it never
// writes into the old one); the unload leaves the file of the last load
// or save, byte for byte.
class DiskWatch {
 public:
  explicit DiskWatch(const std::string& db_path) : db_path_(db_path) {}

  // After LoadDll: false when the database was not loaded.
  bool AfterLoad();
  // After savedata: false when the file there is still the one of the
  // last load or save (nothing was put in place).
  bool AfterSave();
  // After UnloadDll: false when the module let its lock go and the file
  // there is not the last one loaded or saved, unless the library kept a
  // file of its own beside it since ("<file>.<digits>.other" or
  // ".current": another program had written into the file, and the
  // library left that file, or the bot's state, in its place).
  bool AfterUnload();

 private:
  struct Print {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
  };
  // The file's identity, size and a hash of its bytes; false when it is
  // missing, no regular file or cannot be read.
  bool Take(Print* print) const;
  // How many files beside the database the library has kept for another
  // program's file or the bot's state.
  std::size_t KeptBeside() const;

  std::string db_path_;
  bool loaded_ = false;  // the library holds its lock
  bool known_ = false;   // last_ is the file of the last load or save
  Print last_;
  std::size_t kept_ = 0;  // KeptBeside() at the last load or save
};

#endif  // NICKSYS_CLI_LOGWATCH_H_
