// KBufFile: the open of a streamed load, with its checks.
#include "nicksys/kbuffile.h"

KBufFile::KBufFile(const char* path, std::uint32_t chunk_bytes)
    : KFile(path), chunk_bytes_(chunk_bytes) {}

bool KBufFile::OpenForLoad(std::uint32_t* size) {
  load_failure_ = nullptr;
  load_stamped_ = 0;
  if (failed()) return false;
  Close();
  if (!OpenWaiting(kModeRead)) {
    load_error_ = kport::LastError();
    load_failure_ = kport::IsHeld(load_error_) ? kHeldByAnother : "it cannot be opened";
    return false;
  }
  const std::uint64_t whole_size = Size();
  // Every size and offset of the format is 32-bit, and 2^32 - 1 is the
  // size that stands for an error there.
  if (whole_size == kNoSize || whole_size >= 0xFFFFFFFFu) {
    load_failure_ = whole_size == kNoSize ? "its size cannot be read"
                                          : "it is 4 GiB or more, more than the format can hold";
    load_error_ = kport::LastError();
    Close();
    return false;
  }
  *size = static_cast<std::uint32_t>(whole_size);
  // Who the file is, while it is open (no other program can put another in
  // its place on Windows meanwhile) and before its first byte is read: the
  // record of a load that works, whose bytes are this file's.
  load_clock_ = kport::FileClock();
  load_stamped_ = kport::Stamp(path(), &load_stamp_) ? 1 : 0;
  return true;
}
