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

#endif  // NICKSYS_CLI_LOGWATCH_H_
