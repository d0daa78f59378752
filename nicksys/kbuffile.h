// KBufFile: a file that is read and written a block at a time, never
// whole. It opens the file for a load that streams it, checks its size and
// tells why such a load failed and which file it was; chunk_bytes() caps
// every block its user reads or writes.
#ifndef NICKSYS_NICKSYS_KBUFFILE_H_
#define NICKSYS_NICKSYS_KBUFFILE_H_

#include <cstdint>

#include "nicksys/kfile.h"

class KBufFile : public KFile {
 public:
  // No cap below the user's own block size.
  static constexpr std::uint32_t kDefaultChunkBytes = 16u << 20;
  // The words for a file that another program holds open or locked: a
  // running bot holds its lock beside the file, and is named as such.
  static constexpr const char* kHeldByAnother =
      "it is held by another program (an editor, a virus scanner, a backup or sync tool)";

  // Nothing opened yet. REQUIRES: chunk_bytes > 0.
  explicit KBufFile(const char* path, std::uint32_t chunk_bytes = kDefaultChunkBytes);

  // Why the last OpenForLoad failed, in words ("cannot be opened", ...),
  // with the platform's error in load_error(); null after one that worked.
  // A file that another program holds is tried again for a moment first
  // (KFile::OpenWaiting); still held, it is kHeldByAnother.
  const char* load_failure() const { return load_failure_; }
  int load_error() const { return load_error_; }
  // The stamp of the file (kport::Stamp) taken by the last OpenForLoad
  // that worked, just after the file was opened and before any byte of it
  // was read, so that it is the stamp of the file whose bytes the load
  // reads; load_stamped() is false when it could not be taken.
  bool load_stamped() const { return load_stamped_ != 0; }
  const kport::FileStamp& load_stamp() const { return load_stamp_; }
  // kport::FileClock read just before load_stamp() was taken.
  std::int64_t load_clock() const { return load_clock_; }
  std::uint32_t chunk_bytes() const { return chunk_bytes_; }

 protected:
  // Opens the file for reading (closing it first if open), waiting out a
  // moment's holder and creating a missing file empty, and gives its size:
  // false, with load_failure(), when failed, when it cannot be opened or
  // its size read, or at 4 GiB or more (less a byte: the size that stands
  // for an error in 32 bits).
  bool OpenForLoad(std::uint32_t* size);

 private:
  std::uint32_t chunk_bytes_;             // the largest block read or written
  const char* load_failure_ = nullptr;    // why the last OpenForLoad failed
  int load_error_ = 0;                    // the platform's error of it
  std::uint8_t load_stamped_ = 0;         // 1 = load_stamp_ is the opened file's
  kport::FileStamp load_stamp_;
  std::int64_t load_clock_ = 0;
};

#endif  // NICKSYS_NICKSYS_KBUFFILE_H_
