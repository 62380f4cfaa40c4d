// Follows a PNG file's chunk headers in the bytes as they are read, in
// order and in pieces of any size, for what libspng lets pass: a second
// PLTE chunk, which libspng takes, leaving which palette counts to chance.
//
//   PngChunkWalk walk;
//   walk.feed(bytesJustRead);       // the file from its first byte on
//   if (walk.twoPlte()) ...;
//
// It reads only the lengths and types: the data and CRCs are libspng's
// to check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessix {

class PngChunkWalk {
 public:
  void feed(std::span<const uint8_t> bytes);
  // A PLTE chunk's header followed an earlier one's.
  bool twoPlte() const { return plteChunks_ >= 2; }

 private:
  uint64_t skip_ = 8;  // bytes to pass before the next chunk header: first the signature
  std::array<uint8_t, 8> head_{};
  size_t headBytes_ = 0;
  unsigned plteChunks_ = 0;
};

}  // namespace tessix
