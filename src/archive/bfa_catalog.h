// The BFA archive's on-disk layout and the in-memory catalog read from it.
//
// Layout (all numbers little-endian, unsigned):
//   MainHdr   6 bytes at 0: numRecs (u16), rec1Len (u32)
//   BfaHdr    24 bytes each, entry i at 6 + 24*i: name[12], reserved1 (u16),
//             reserved2 (u16), recLen (u32), reserved3 (u32)
//   records   one after the other from 6 + 24*numRecs, record i recLen bytes;
//             each starts with a 16-byte RecHdr: dataOff (u32), xSize (u16),
//             lineLen (u16), ySize (u16), bitsPerPixel (u8), reserved4 (u8),
//             reserved5 (u16), palEntries (u16); then the data area:
//             palEntries 4-byte palette entries and the pixel rows, bottom first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/stream.h"

namespace tessix {

inline constexpr uint32_t BFA_MAIN_HDR_LEN = 6;
inline constexpr uint32_t BFA_HDR_LEN = 24;
inline constexpr uint32_t BFA_REC_HDR_LEN = 16;
inline constexpr uint32_t BFA_NAME_LEN = 12;
inline constexpr uint16_t BFA_MAX_RECS = 25;

struct MainHdr {
  uint16_t numRecs = 0;
  uint32_t rec1Len = 0;
};

struct BfaHdr {
  // The name as read (up to the first zero byte of its 12), and after the
  // name fix-up the image's short, distinct, file-safe name.
  std::string name;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t recLen = 0;
  uint32_t reserved3 = 0;
};

struct RecHdr {
  uint32_t dataOff = 0;  // as stored; unused (the computed offset counts)
  uint16_t xSize = 0;
  uint16_t lineLen = 0;
  uint16_t ySize = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t reserved4 = 0;
  uint16_t reserved5 = 0;
  uint16_t palEntries = 0;
};

struct BfaCatalog {
  MainHdr mainHdr;
  std::array<BfaHdr, BFA_MAX_RECS> bfaHdr;
  std::array<RecHdr, BFA_MAX_RECS> recHdr;
  // Computed offset of each image's data area (its palette), unsigned 32-bit
  // sums as the format defines them, so they wrap as it says.
  std::array<uint32_t, BFA_MAX_RECS> dataOff{};
  // The archive's length when the catalog was read, for the checks that an
  // image's data lies inside the file.
  uint64_t archiveLen = 0;
};

// Fills the catalog from the archive, which stands at its start. Every
// failure ends the run through errExit. When `path` is given, a catalog that
// can't be one (too many images, a directory or records past the end of
// the file) ends its message with ": is PATH a BFA archive?".
void bfaGetData(BfaCatalog& catalog, Stream& bfaFp, const std::string& path = "");

// The one definition of an image's layout. A stored row is xSize pixels of
// bitsPerPixel bits, rounded up to whole bytes, in 64 bits before the
// rounding; an image is ySize such rows, bottom row first.
uint32_t storedRowBytes(const RecHdr& rec);

// Where an image's data area lies in the archive: its palette entries, then
// its stored rows.
struct ImageArea {
  uint64_t palOff = 0;  // the computed dataOff
  uint64_t palLen = 0;  // palEntries * 4
  uint64_t pixOff = 0;  // palOff + palLen
  uint64_t pixLen = 0;  // storedRowBytes * ySize
  uint64_t end() const { return pixOff + pixLen; }
};

// The data area of image `index`.
ImageArea imageArea(const BfaCatalog& catalog, int index);

// Whether image `index`'s data area lies where it may be read or written:
// behind the directory, at an offset whose 32-bit sum did not wrap, inside
// the image's own record and inside the archive file. Nothing when it
// does; otherwise what is wrong with it, as a text with the numbers that
// caused it, for a status line. Every road checks this before it touches a
// file, so that no claimed size or wrapped offset can make tessix read or
// write outside the image in hand.
std::optional<std::string> imageAreaProblem(const BfaCatalog& catalog, int index);

}  // namespace tessix
