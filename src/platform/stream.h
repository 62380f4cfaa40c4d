// A seekable byte stream: the archive, an image file, or (in tests and
// fuzzers) a block of memory. Converters move whole blocks through it and
// learn how many bytes really moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessix {

// The size of the blocks in which image data moves through streams: large,
// so that a block goes straight between the file and memory in one system
// call (the file stream passes moves of 64 KiB and more through
// unbuffered). No image gets a block larger than it needs, nor smaller than
// one of its rows.
inline constexpr size_t STREAM_BLOCK_BYTES = size_t{256} * 1024;

enum class Whence { Start, Current, End };

enum class LockResult { Taken, InUse, Failed };

class Stream {
 public:
  virtual ~Stream() = default;

  // Reads up to out.size() bytes; fewer only at the end of the data or on an
  // error. Returns the number of bytes read.
  virtual size_t read(std::span<uint8_t> out) = 0;
  // Writes the bytes; returns how many were accepted (fewer means failure).
  virtual size_t write(std::span<const uint8_t> in) = 0;
  // Moves the position; false when the position would be negative or the
  // stream can't move.
  virtual bool seek(int64_t offset, Whence whence) = 0;
  virtual int64_t tell() = 0;
  // The stream's current length in bytes, or -1 when it can't be told.
  virtual int64_t size() = 0;
  // Pushes buffered writes to the file; false on a write error.
  virtual bool flush() = 0;
  // Flushes and closes; false when either failed. Later calls return true.
  virtual bool close() = 0;

  // The calls below have defaults for streams that can't do them: they fail.

  // Writes out what is buffered and makes the bytes written durable: on the
  // disk, so that a power cut after it loses none of them (fdatasync;
  // FlushFileBuffers on Windows). False when that failed.
  virtual bool sync() { return false; }
  // Cuts the file to `length` bytes, no more than it holds, and moves the
  // position to its new end. A failed write before is forgotten with
  // whatever it may have left behind: the stream writes again. False when
  // the file can't be cut.
  virtual bool truncate(int64_t /*length*/) { return false; }
  // Forgets a failed write, so that the stream writes again (to put bytes
  // back after a failure); what failed is not written again.
  virtual void clearFailure() {}
  // Takes an exclusive lock on the file without waiting, held until the
  // stream is closed: InUse when another open of the file, in this process
  // or another, holds it; Failed when the system can't lock the file. The
  // lock stops only others who ask for it: no program is kept from reading
  // or writing.
  virtual LockResult lock() { return LockResult::Failed; }
  // The system's words for why the last failed call failed ("No space left
  // on device"), or empty when it gave none.
  virtual std::string error() const { return {}; }

  // Reads exactly out.size() bytes; false when fewer were there.
  bool readAll(std::span<uint8_t> out) { return read(out) == out.size(); }
  // Writes every byte; false when fewer were accepted.
  bool writeAll(std::span<const uint8_t> in) { return write(in) == in.size(); }
};

}  // namespace tessix
