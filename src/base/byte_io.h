// Bounds-checked little-endian field access over byte spans. Every format
// header in tessix is read and written field by field at fixed offsets
// through these, never by casting bytes onto structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace tessix {

// Reads little-endian fields at fixed offsets; an offset past the end throws
// std::out_of_range (a programming error: callers size their spans first).
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t u8(size_t off) const { return at(off, 1)[0]; }
  uint16_t u16(size_t off) const {
    const uint8_t* p = at(off, 2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t u32(size_t off) const {
    const uint8_t* p = at(off, 4);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  int32_t i32(size_t off) const { return static_cast<int32_t>(u32(off)); }
  size_t size() const { return bytes_.size(); }

 private:
  const uint8_t* at(size_t off, size_t len) const {
    if (off > bytes_.size() || len > bytes_.size() - off) {
      throw std::out_of_range("ByteReader: field past the end of the block");
    }
    return bytes_.data() + off;
  }
  std::span<const uint8_t> bytes_;
};

// Writes little-endian fields at fixed offsets into a caller's block.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}

  void u8(size_t off, uint8_t v) { at(off, 1)[0] = v; }
  void u16(size_t off, uint16_t v) {
    uint8_t* p = at(off, 2);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  void u32(size_t off, uint32_t v) {
    uint8_t* p = at(off, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void i32(size_t off, int32_t v) { u32(off, static_cast<uint32_t>(v)); }
  void fill(size_t off, size_t len, uint8_t v) {
    uint8_t* p = at(off, len);
    for (size_t i = 0; i < len; ++i) p[i] = v;
  }
  size_t size() const { return bytes_.size(); }

 private:
  uint8_t* at(size_t off, size_t len) {
    if (off > bytes_.size() || len > bytes_.size() - off) {
      throw std::out_of_range("ByteWriter: field past the end of the block");
    }
    return bytes_.data() + off;
  }
  std::span<uint8_t> bytes_;
};

}  // namespace tessix
