// KBufFile: a whole file as one image in memory. Load reads it in one go;
// the user reads fixed-size blocks in sequence and appends at the end; the
// image goes back to disk in one piece, replacing the file atomically.
#ifndef NICKSYS_NICKSYS_KBUFFILE_H_
#define NICKSYS_NICKSYS_KBUFFILE_H_

#include <cstdint>
#include <memory>

#include "nicksys/kfile.h"

class KBufFile : public KFile {
 public:
  // Not loaded; capacity, position and length 0.
  KBufFile(const char* path, std::uint32_t growth_step);
  // A loaded image is written back first (Release), unless failed.
  ~KBufFile();

  // Reads the whole file into a new buffer of its size plus one growth step,
  // creating a missing file empty. A loaded image is released (written
  // back) first. An allocation failure sets the failed flag.
  bool Load();
  // Copies `count` bytes from the position on. At the last valid byte the
  // copy stops and the position stays on that byte, so further reads copy
  // it again; the rest of `dst` is left as it was. Succeeds when loaded.
  bool ReadBytes(void* dst, std::uint32_t count);
  // Appends at the end of the data, growing one step at a time as needed.
  bool AppendBytes(const void* src, std::uint32_t count);
  // Enlarges the buffer by one growth step; an allocation failure sets the
  // failed flag.
  bool Grow();
  // Empties the image to a fresh buffer of one growth step.
  void Reset();
  // Grows the buffer in one reallocation to the capacity that appending
  // `total` bytes to the empty image step by step would reach, so a writer
  // that knows its size beforehand copies the data once.
  bool ReserveForAppend(std::uint32_t total);
  // Replaces the file by the image: written to "<path>.tmp", flushed to
  // disk and renamed over the file, so the file is at every moment either
  // the old image or the new one. With `keep_backup` the file it replaces
  // is kept as "<path>.bak" (one generation). An empty image deletes the
  // file. The image stays loaded.
  bool WriteBack(bool keep_backup = false);
  // Writes the image back and, only when that worked, frees it.
  void Release();

  bool loaded() const { return loaded_ != 0; }
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t length() const { return length_; }
  std::uint32_t position() const { return position_; }
  const std::uint8_t* image() const { return buffer_.get(); }

 protected:
  // Allocates `capacity` bytes and keeps the first `length_` of the image.
  bool Reallocate(std::uint32_t capacity);

  std::uint32_t capacity_;                // bytes allocated for buffer_
  std::uint32_t growth_step_;             // spare room, growth and Reset size
  std::uint8_t loaded_;                   // 1 = buffer_ holds the image
  std::uint32_t position_;                // next byte ReadBytes takes
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint32_t length_;                  // valid bytes at the start
};

#endif  // NICKSYS_NICKSYS_KBUFFILE_H_
