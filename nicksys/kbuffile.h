// KBufFile: a whole file as one image in memory. Load reads it in one go;
// the user reads fixed-size blocks in sequence and appends at the end; the
// image goes back to disk in one piece, replacing the file atomically.
//
// The image is held in chunks (16 MiB by default) rather than one block, so
// that a large image needs no single run of free address space of its whole
// size: a 32-bit process has none that large (under Wine the largest is
// about 600 MB of its 2 GiB). An image below the chunk size is one block.
#ifndef NICKSYS_NICKSYS_KBUFFILE_H_
#define NICKSYS_NICKSYS_KBUFFILE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "nicksys/kfile.h"

// Invariants while loaded: chunk i holds the image bytes from i times
// chunk_bytes_ on, up to chunk_bytes_ of them; chunks_ is not empty, every
// chunk but the last has room for chunk_bytes_ bytes, and the chunks can
// hold length_ bytes; capacity_ is the sum of the chunks' capacities.
class KBufFile : public KFile {
 public:
  static constexpr std::uint32_t kDefaultChunkBytes = 16u << 20;
  // The words for a file that another program holds open or locked: a
  // running bot holds its lock beside the file, and is named as such.
  static constexpr const char* kHeldByAnother =
      "it is held by another program (an editor, a virus scanner, a backup or sync tool)";

  // Not loaded; capacity, position and length 0. REQUIRES: chunk_bytes > 0.
  KBufFile(const char* path, std::uint32_t growth_step,
           std::uint32_t chunk_bytes = kDefaultChunkBytes);
  // A loaded image is written back first (Release), unless failed.
  ~KBufFile();

  // Reads the whole file into a new buffer of its size plus one growth step,
  // creating a missing file empty. A loaded image is released (written
  // back) first. An allocation failure sets the failed flag. A file of
  // 4 GiB or more, or whose size cannot be read, is not loaded.
  bool Load();
  // Why the last Load failed, in words ("cannot be opened", ...), with the
  // platform's error in load_error(); null after a Load that worked. A
  // file that another program holds is tried again for a moment first
  // (KFile::OpenWaiting); still held, it is kHeldByAnother.
  const char* load_failure() const { return load_failure_; }
  int load_error() const { return load_error_; }
  // The stamp of the file (kport::Stamp) taken by the last Load that
  // worked, after its last byte was read and before the file was closed;
  // load_stamped() is false when it could not be taken.
  bool load_stamped() const { return load_stamped_ != 0; }
  const kport::FileStamp& load_stamp() const { return load_stamp_; }
  // True when an allocation of the image failed (which failed the object).
  bool out_of_memory() const { return out_of_memory_ != 0; }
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
  // Grows the buffer to the capacity that appending `total` bytes to the
  // empty image step by step would reach, so a writer that knows its size
  // beforehand copies the data once.
  bool ReserveForAppend(std::uint32_t total);
  // Makes the image `total` bytes long, for the caller to fill at once
  // chunk by chunk (mutable_chunk). A chunk is kept when it holds its part
  // without more than about a sixteenth to spare, so that an image rebuilt
  // at about its old size reuses memory already in place; any other is
  // freed first and replaced, the last one with `spare` bytes more (rounded
  // up to the growth step). The contents are left undefined. False when
  // failed or not loaded, or when a chunk cannot be had (which sets the
  // failed flag).
  bool ResetForWrite(std::uint32_t total, std::uint32_t spare);
  // Replaces the file by the image: written to a temporary of this writer
  // alone (KFileTemp), with the mode, owner and group of the file it
  // replaces, flushed to disk and renamed over the file (KFileReplace), so
  // the file is at every moment either the old image or the new one; a
  // file that another program holds is not replaced. With
  // `keep_backup` the file it replaces is kept as "<path>.bak" (one
  // generation) where it can be. An empty image deletes the file. The
  // image stays loaded. `report`, when given, tells what failed and
  // whether the backup was kept.
  bool WriteBack(bool keep_backup = false, KFileReplaceReport* report = nullptr);
  // Writes the image back and, only when that worked, frees it. False
  // when it was loaded and not written (`report` tells why); true when
  // there was nothing to write.
  bool Release(KFileReplaceReport* report = nullptr);
  // Frees the image without writing it back; not loaded afterwards.
  void Discard();

  bool loaded() const { return loaded_ != 0; }
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t length() const { return length_; }
  std::uint32_t position() const { return position_; }
  std::uint32_t chunk_bytes() const { return chunk_bytes_; }
  // The image is its chunks' valid bytes in order; every chunk but the last
  // holds chunk_bytes() of them. REQUIRES: loaded, i < chunk_count().
  std::size_t chunk_count() const { return chunks_.size(); }
  const std::uint8_t* chunk(std::size_t i) const { return chunks_[i].data.get(); }
  std::uint32_t chunk_length(std::size_t i) const;

 protected:
  std::uint8_t* mutable_chunk(std::size_t i) { return chunks_[i].data.get(); }
  // Load's first step, for a loader that reads the file itself. Opens the
  // file for reading as Load does (waiting out a moment's holder, creating
  // a missing file empty) and gives its size: false, with load_failure(),
  // when it cannot be opened or its size read, or at 4 GiB or more.
  bool OpenForLoad(std::uint32_t* size);

 private:
  // Makes the image `size` bytes long, undefined, held in chunks, and
  // loaded; false (not loaded, the failed flag set) when a chunk cannot be
  // had.
  bool AllocateImage(std::uint32_t size);
  // Sets what load_failure() and load_error() answer.
  void SetLoadFailure(const char* failure, int error);
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t capacity;
  };
  // Replaces chunk `i` (or adds one when i == chunk_count()) by a new one of
  // `capacity` bytes that keeps the first `keep` bytes of the old. An
  // allocation failure sets the failed flag and changes nothing.
  bool Reallocate(std::size_t i, std::uint32_t capacity, std::uint32_t keep);
  // Frees every chunk; length and capacity 0.
  void FreeAll();
  std::uint8_t ByteAt(std::uint32_t pos) const {
    return chunks_[pos / chunk_bytes_].data[pos % chunk_bytes_];
  }

  std::uint32_t capacity_;                // bytes allocated, over all chunks
  std::uint32_t growth_step_;             // spare room, growth and Reset size
  std::uint32_t chunk_bytes_;             // valid bytes of every chunk but the last
  std::uint8_t loaded_;                   // 1 = chunks_ hold the image
  std::uint32_t position_;                // next byte ReadBytes takes
  std::vector<Chunk> chunks_;
  std::uint32_t length_;                  // valid bytes, over all chunks
  const char* load_failure_ = nullptr;    // why the last Load failed
  int load_error_ = 0;                    // the platform's error of it
  std::uint8_t out_of_memory_ = 0;        // 1 = an image allocation failed
  std::uint8_t load_stamped_ = 0;         // 1 = load_stamp_ is the loaded file's
  kport::FileStamp load_stamp_;
};

#endif  // NICKSYS_NICKSYS_KBUFFILE_H_
