// The walk over a PNG file's chunk headers, fed as a reader feeds it: in
// pieces of any size, split anywhere, a header's bytes included.
#include "png/png_chunk_walk.h"

#include <gtest/gtest.h>

#include "png_files.h"

namespace tessix::test {
namespace {

bool twoPlteIn(const Bytes& file, size_t piece) {
  PngChunkWalk walk;
  for (size_t at = 0; at < file.size(); at += piece) {
    walk.feed(std::span(file).subspan(at, std::min(piece, file.size() - at)));
  }
  return walk.twoPlte();
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out = pngSignature();
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PngChunkWalk, CountsPlteHeadersOnlyWhereChunksStart) {
  const RawPng png = patternPng(PngColour::Palette, 8, 8, 4, 4);
  const Bytes ihdr = chunk("IHDR", ihdrData(png.header));
  const Bytes plte = chunk("PLTE", png.palette);
  // A private chunk whose data spells a whole PLTE chunk.
  const Bytes spelled = chunk("prVt", plte);
  const Bytes idat = chunk("IDAT", Bytes(300, 0x50));
  const Bytes iend = chunk("IEND", {});
  const struct {
    const char* what;
    Bytes file;
    bool twoPlte;
  } cases[] = {
      {"one PLTE", joined({ihdr, plte, idat, iend}), false},
      {"PLTE spelled in data", joined({ihdr, plte, spelled, idat, iend}), false},
      {"two PLTE", joined({ihdr, plte, plte, idat, iend}), true},
      {"PLTE after the image data", joined({ihdr, plte, idat, plte, iend}), true},
      {"PLTE in the signature's place", Bytes(plte.begin(), plte.end()), false},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{8}, size_t{13}, c.file.size()}) {
      EXPECT_EQ(twoPlteIn(c.file, piece), c.twoPlte) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(PngChunkWalk, AHugeLengthIsSkippedWithoutWrapping) {
  // A length of 0xFFFFFFFC plus its CRC's 4 bytes passes 32 bits: the PLTE
  // header right behind it lies inside that chunk's claimed data.
  Bytes file = pngSignature();
  const Bytes plte = chunk("PLTE", Bytes{1, 2, 3});
  file.insert(file.end(), plte.begin(), plte.end());
  file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0xFC, 'p', 'r', 'V', 't'});
  file.insert(file.end(), plte.begin(), plte.end());
  EXPECT_FALSE(twoPlteIn(file, 5));
}

}  // namespace
}  // namespace tessix::test
