// bmpReplace and the files that editors and converters write: other header
// lengths, RLE, bit fields, top-down rows, OS/2 tables, other indexed
// depths. Each file is built here byte by byte, with the archive it must
// leave, or the refusal it must give with the archive unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "support/bmp_file_builder.h"
#include "support/converter_rig.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;

// One index per pixel, bottom row first.
std::vector<uint8_t> indicesOf(const GenImage& img) {
  const uint32_t bits = img.bitsPerPixel;
  const uint32_t rowBytes = gen::packedRowBytes(img.xSize, img.bitsPerPixel);
  std::vector<uint8_t> out;
  for (size_t y = 0; y < img.ySize; ++y) {
    for (size_t x = 0; x < img.xSize; ++x) {
      const size_t bit = x * bits;
      const uint32_t byte = img.pixels[y * rowBytes + bit / 8];
      out.push_back(static_cast<uint8_t>((byte >> (8 - bits - bit % 8)) & ((1U << bits) - 1)));
    }
  }
  return out;
}

// Indices packed into stored rows of `bits` (high bits first, no padding
// between rows beyond the last byte's).
std::vector<uint8_t> packed(const std::vector<uint8_t>& idx, uint32_t w, uint32_t h,
                            uint32_t bits) {
  const uint32_t rowBytes =
      gen::packedRowBytes(static_cast<uint16_t>(w), static_cast<uint8_t>(bits));
  std::vector<uint8_t> out(size_t{rowBytes} * h, 0);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const size_t bit = x * bits;
      out[y * rowBytes + bit / 8] |= static_cast<uint8_t>(idx[y * w + x] << (8 - bits - bit % 8));
    }
  }
  return out;
}

// The same, as BMP rows padded to 4 bytes.
std::vector<uint8_t> bmpRows(const std::vector<uint8_t>& idx, uint32_t w, uint32_t h,
                             uint32_t bits) {
  return padBmpRows(packed(idx, w, h, bits),
                    gen::packedRowBytes(static_cast<uint16_t>(w), static_cast<uint8_t>(bits)), h);
}

// Rows of rowBytes each in the other order.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& rows, size_t rowBytes) {
  std::vector<uint8_t> out;
  for (size_t y = rows.size() / rowBytes; y-- > 0;) {
    out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
               rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
  }
  return out;
}

// The first n entries of an archive palette.
std::vector<uint8_t> firstEntries(const std::vector<uint8_t>& palette, size_t n) {
  return std::vector<uint8_t>(palette.begin(),
                              palette.begin() + static_cast<std::ptrdiff_t>(4 * n));
}

// `img` with its first palette entries replaced by `entries`.
GenImage withEntries(GenImage img, const std::vector<uint8_t>& entries) {
  std::copy(entries.begin(), entries.end(), img.palette.begin());
  return img;
}

// True-colour pixels (blue, green, red, and a 0 for 32 bits) of indices.
std::vector<uint8_t> coloursOf(const std::vector<uint8_t>& idx, const std::vector<uint8_t>& palette,
                               uint32_t bytes) {
  std::vector<uint8_t> out;
  for (uint8_t i : idx) {
    const size_t e = size_t{4} * i;
    out.insert(out.end(), {palette[e + 2], palette[e + 1], palette[e]});
    if (bytes == 4) out.push_back(0);
  }
  return out;
}

// A 16-colour picture: an image's indices, each below 16.
GenImage sixteenColours(GenImage img) {
  std::vector<uint8_t> idx = indicesOf(img);
  for (auto& i : idx) i = static_cast<uint8_t>(i % 16);
  img.pixels = packed(idx, img.xSize, img.ySize, img.bitsPerPixel);
  return img;
}

// The file's fields for an indexed picture at `bits`, table of the
// palette's first `entries` entries.
BmpFields indexedFile(const GenImage& picture, uint32_t bits, size_t entries) {
  BmpFields f;
  f.width = picture.xSize;
  f.height = picture.ySize;
  f.bits = static_cast<uint16_t>(bits);
  f.table = colourTableOf(firstEntries(picture.palette, entries));
  f.pixels = bmpRows(indicesOf(picture), picture.xSize, picture.ySize, bits);
  return f;
}

// The file's fields for a true-colour picture in BMP's own row layout.
BmpFields trueColourFile(const GenImage& picture) {
  BmpFields f;
  f.width = picture.xSize;
  f.height = picture.ySize;
  f.bits = picture.bitsPerPixel;
  f.pixels = padBmpRows(picture.pixels, gen::packedRowBytes(picture.xSize, picture.bitsPerPixel),
                        picture.ySize);
  return f;
}

// A file accepted: the image before, the file, and the image after.
struct GoodFile {
  const char* what;
  GenImage before;
  std::vector<uint8_t> bytes;
  GenImage after;
};

void PrintTo(const GoodFile& c, std::ostream* os) {
  *os << c.what;
}

const GenImage kNeighbour = drawnImage("next", 3, 2, 8, 2, 40);

std::vector<GoodFile> goodFiles() {
  std::vector<GoodFile> cases;
  auto add = [&](const char* what, const GenImage& before, const BmpFields& f,
                 const GenImage& after) {
    cases.push_back({what, before, buildBmpFile(f), after});
  };

  const GenImage eightOld = drawnImage("pic", 13, 5, 8, 256, 1);
  const GenImage eightNew = drawnImage("pic", 13, 5, 8, 256, 2);
  {
    // ImageMagick's default for a paletted picture: V5 header, RLE8 whose
    // runs cover the row padding.
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.infoLen = 124;
    f.compression = 1;
    f.pixels = encodeRle(indicesOf(eightNew), 13, 5, 8, 16);
    f.sizeImage = 0;
    add("rle8InV5Header", eightOld, f, eightNew);
  }
  {
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.infoLen = 108;
    add("v4Header", eightOld, f, eightNew);
  }
  {
    // netpbm: biClrUsed 0 with the full table, biSizeImage 0.
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.clrUsed = 0;
    f.sizeImage = 0;
    add("clrUsedZeroSizeImageZero", eightOld, f, eightNew);
  }
  {
    // GIMP writes the real count of colours.
    GenImage picture = eightNew;
    std::vector<uint8_t> idx = indicesOf(picture);
    for (auto& i : idx) i = static_cast<uint8_t>(i % 91);
    picture.pixels = packed(idx, 13, 5, 8);
    add("shortTableOf91", eightOld, indexedFile(picture, 8, 91), [&] {
      GenImage after = withEntries(eightOld, firstEntries(picture.palette, 91));
      after.pixels = picture.pixels;
      return after;
    }());
  }
  {
    // A biClrUsed larger than the file holds: the table ends at bfOffBits.
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.clrUsed = 0x40000001;
    add("clrUsedHugeCutAtPixels", eightOld, f, eightNew);
  }
  {
    // A 16-colour picture saved as 4 bits for an 8-bit image.
    const GenImage picture = sixteenColours(eightNew);
    GenImage after = withEntries(eightOld, firstEntries(picture.palette, 16));
    after.pixels = picture.pixels;
    add("fourBitFileForEightBitImage", eightOld, indexedFile(picture, 4, 16), after);
    BmpFields rle4 = indexedFile(picture, 4, 16);
    rle4.compression = 2;
    rle4.pixels = encodeRle(indicesOf(picture), 13, 5, 4);
    add("rle4FileForEightBitImage", eightOld, rle4, after);
  }
  {
    // 2 and 1-bit files for an 8-bit image.
    GenImage picture = eightNew;
    std::vector<uint8_t> idx = indicesOf(picture);
    for (auto& i : idx) i = static_cast<uint8_t>(i % 4);
    picture.pixels = packed(idx, 13, 5, 8);
    GenImage after = withEntries(eightOld, firstEntries(picture.palette, 4));
    after.pixels = picture.pixels;
    add("twoBitFileForEightBitImage", eightOld, indexedFile(picture, 2, 4), after);
    for (auto& i : idx) i = static_cast<uint8_t>(i % 2);
    picture.pixels = packed(idx, 13, 5, 8);
    after = withEntries(eightOld, firstEntries(picture.palette, 2));
    after.pixels = picture.pixels;
    add("oneBitFileForEightBitImage", eightOld, indexedFile(picture, 1, 2), after);
  }
  {
    // OS/2 1.x: 12-byte header, 3-byte table entries; the fourth byte of
    // each entry replaced becomes 0.
    GenImage before = eightOld;
    for (size_t e = 3; e < before.palette.size(); e += 4) before.palette[e] = 0x77;
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.infoLen = 12;
    f.table = os2ColourTableOf(eightNew.palette);
    add("os2TableOfThreeByteEntries", before, f, eightNew);
    const GenImage trueOld = drawnImage("pic", 5, 3, 24, 0, 1);
    const GenImage trueNew = drawnImage("pic", 5, 3, 24, 0, 2);
    BmpFields t = trueColourFile(trueNew);
    t.infoLen = 12;
    add("os2TrueColour", trueOld, t, trueNew);
  }
  {
    // OS/2 2.x: 16 and 64-byte headers, RLE8 in the longer one.
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.infoLen = 16;
    add("os2v2ShortHeader", eightOld, f, eightNew);
    f.infoLen = 64;
    f.compression = 1;
    f.pixels = encodeRle(indicesOf(eightNew), 13, 5, 8);
    add("os2v2Rle8", eightOld, f, eightNew);
  }
  {
    // Top-down rows.
    BmpFields f = indexedFile(eightNew, 8, 256);
    f.height = -5;
    f.pixels = flipped(f.pixels, 16);
    add("topDownEightBit", eightOld, f, eightNew);
    const GenImage trueOld = drawnImage("pic", 5, 3, 24, 0, 1);
    const GenImage trueNew = drawnImage("pic", 5, 3, 24, 0, 2);
    BmpFields t = trueColourFile(trueNew);
    t.height = -3;
    t.pixels = flipped(t.pixels, 16);
    add("topDownTrueColour", trueOld, t, trueNew);
  }
  {
    // 16-bit bit fields: the archive's own masks are copied, top bit
    // included; red and blue swapped are moved, the top bit 0.
    const GenImage old16 = drawnImage("pic", 7, 3, 16, 0, 1);
    GenImage new16 = drawnImage("pic", 7, 3, 16, 0, 2);
    for (size_t p = 1; p < new16.pixels.size(); p += 2) new16.pixels[p] |= 0x80;
    BmpFields f = trueColourFile(new16);
    f.compression = 3;
    f.masks = {0x7C00, 0x03E0, 0x001F};
    add("bitfields16Exact", old16, f, new16);
    BmpFields swapped = f;
    swapped.infoLen = 56;
    swapped.masks = {0x001F, 0x03E0, 0x7C00, 0x8000};
    GenImage after = new16;
    for (size_t p = 0; p < after.pixels.size(); p += 2) {
      const uint32_t v = after.pixels[p] | uint32_t{after.pixels[p + 1]} << 8;
      const uint32_t w = (v & 0x1F) << 10 | (v & 0x3E0) | (v >> 10 & 0x1F);
      after.pixels[p] = static_cast<uint8_t>(w);
      after.pixels[p + 1] = static_cast<uint8_t>(w >> 8);
    }
    add("bitfields16RedBlueSwapped", old16, swapped, after);
    BmpFields plain = trueColourFile(new16);
    add("sixteenBitWithoutMasks", old16, plain, new16);
  }
  {
    // 32-bit bit fields: exact masks in a V4 header with an alpha mask keep
    // the fourth byte; red first (RGBX) is moved, the fourth byte 0.
    const GenImage old32 = drawnImage("pic", 5, 3, 32, 0, 1);
    GenImage new32 = drawnImage("pic", 5, 3, 32, 0, 2);
    for (size_t p = 3; p < new32.pixels.size(); p += 4) new32.pixels[p] = static_cast<uint8_t>(p);
    BmpFields f = trueColourFile(new32);
    f.infoLen = 108;
    f.compression = 3;
    f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    add("bitfields32ExactWithAlpha", old32, f, new32);
    BmpFields rgbx = f;
    rgbx.infoLen = 40;
    rgbx.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    GenImage after = new32;
    for (size_t p = 0; p < after.pixels.size(); p += 4) {
      std::swap(after.pixels[p], after.pixels[p + 2]);
      after.pixels[p + 3] = 0;
    }
    add("bitfields32RedFirst", old32, rgbx, after);
    BmpFields topDown = rgbx;
    topDown.height = -3;
    topDown.pixels = flipped(topDown.pixels, 20);
    add("bitfields32TopDown", old32, topDown, after);
  }
  {
    // A 32-bit file for a 24-bit image: the fourth bytes go. Without an
    // alpha mask they hold anything; with one, every pixel is opaque.
    const GenImage old24 = drawnImage("pic", 5, 3, 24, 0, 1);
    const GenImage new24 = drawnImage("pic", 5, 3, 24, 0, 2);
    BmpFields f;
    f.width = 5;
    f.height = 3;
    f.bits = 32;
    for (size_t p = 0; p < new24.pixels.size(); p += 3) {
      f.pixels.insert(f.pixels.end(), {new24.pixels[p], new24.pixels[p + 1], new24.pixels[p + 2],
                                       static_cast<uint8_t>(p * 37)});
    }
    add("thirtyTwoBitFileFor24BitImage", old24, f, new24);
    BmpFields opaque = f;
    opaque.infoLen = 124;
    opaque.compression = 3;
    opaque.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (size_t p = 3; p < opaque.pixels.size(); p += 4) opaque.pixels[p] = 0xFF;
    add("opaqueAlphaFileFor24BitImage", old24, opaque, new24);
    // Red first, alpha in the low byte: moved, then dropped.
    BmpFields rgba = opaque;
    rgba.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    for (size_t p = 0; p < rgba.pixels.size(); p += 4) {
      const uint8_t* bgr = new24.pixels.data() + p / 4 * 3;
      rgba.pixels[p] = 0xFF;
      rgba.pixels[p + 1] = bgr[0];
      rgba.pixels[p + 2] = bgr[1];
      rgba.pixels[p + 3] = bgr[2];
    }
    add("opaqueRgbaMasksFor24BitImage", old24, rgba, new24);
  }
  {
    // An 8-bit file for a 4-bit image when every index is below 16.
    const GenImage fourOld = drawnImage("pic", 13, 5, 4, 16, 1);
    const GenImage fourNew = drawnImage("pic", 13, 5, 4, 16, 2);
    BmpFields f = indexedFile(fourNew, 8, 16);
    f.table = colourTableOf(firstEntries(fourNew.palette, 16));
    f.table.resize(1024, 0x42);  // a full table: its first 16 entries count
    add("eightBitFileForFourBitImage", fourOld, f, fourNew);
    BmpFields rle8 = f;
    rle8.compression = 1;
    rle8.pixels = encodeRle(indicesOf(fourNew), 13, 5, 8);
    add("rle8FileForFourBitImage", fourOld, rle8, fourNew);
    BmpFields rle4 = indexedFile(fourNew, 4, 16);
    rle4.compression = 2;
    rle4.pixels = encodeRle(indicesOf(fourNew), 13, 5, 4, 16);
    add("rle4", fourOld, rle4, fourNew);
  }
  {
    // Indexed files for true-colour images: each pixel its table colour.
    const GenImage true24 = drawnImage("pic", 5, 3, 24, 0, 1);
    const GenImage true32 = drawnImage("pic", 5, 3, 32, 0, 1);
    const GenImage picture = drawnImage("pic", 5, 3, 8, 256, 3);
    const std::vector<uint8_t> idx = indicesOf(picture);
    GenImage after24 = true24;
    after24.pixels = coloursOf(idx, picture.palette, 3);
    GenImage after32 = true32;
    after32.pixels = coloursOf(idx, picture.palette, 4);
    add("eightBitFileFor24BitImage", true24, indexedFile(picture, 8, 256), after24);
    add("eightBitFileFor32BitImage", true32, indexedFile(picture, 8, 256), after32);
    BmpFields rle = indexedFile(picture, 8, 256);
    rle.compression = 1;
    rle.pixels = encodeRle(idx, 5, 3, 8);
    add("rle8FileFor24BitImage", true24, rle, after24);
    GenImage two = picture;
    std::vector<uint8_t> idx2 = idx;
    for (auto& i : idx2) i = static_cast<uint8_t>(i % 2);
    two.pixels = packed(idx2, 5, 3, 8);
    GenImage after1 = true32;
    after1.pixels = coloursOf(idx2, picture.palette, 4);
    add("oneBitFileFor32BitImage", true32, indexedFile(two, 1, 2), after1);
  }
  {
    // Indexed files of other depths for 4 and 1-bit images, indices
    // permitting.
    const GenImage fourOld = drawnImage("pic", 13, 5, 4, 16, 1);
    GenImage fourNew = fourOld;
    std::vector<uint8_t> idx = indicesOf(drawnImage("pic", 13, 5, 4, 16, 2));
    for (auto& i : idx) i = static_cast<uint8_t>(i % 2);
    fourNew.pixels = packed(idx, 13, 5, 4);
    const GenImage source = drawnImage("pic", 13, 5, 4, 16, 2);
    fourNew = withEntries(fourNew, firstEntries(source.palette, 2));
    GenImage twoColour = source;
    twoColour.pixels = fourNew.pixels;
    add("oneBitFileForFourBitImage", fourOld, indexedFile(twoColour, 1, 2), fourNew);
    const GenImage oneOld = drawnImage("pic", 13, 3, 1, 2, 1);
    const GenImage oneNew = drawnImage("pic", 13, 3, 1, 2, 2);
    add("eightBitFileForOneBitImage", oneOld, indexedFile(oneNew, 8, 2), oneNew);
  }
  {
    // RLE codes: a delta and an early end of bitmap leave index 0; codes
    // after the last row are ignored.
    const GenImage old8 = drawnImage("pic", 4, 3, 8, 16, 1);
    GenImage after = old8;
    after.pixels = {5, 0, 0, 0, 0, 0, 6, 6, 0, 0, 0, 0};
    BmpFields f = indexedFile(old8, 8, 16);
    f.compression = 1;
    f.pixels = {1, 5, 0, 2, 1, 1, 2, 6, 0, 1, 7, 7, 7, 7};
    add("rleDeltaAndEarlyEnd", old8, f, after);
    after.pixels = {1, 2, 3, 4, 9, 9, 9, 9, 4, 3, 2, 1};
    f.pixels = {0, 4, 1, 2, 3, 4, 0, 0, 6, 9, 0, 0, 0, 4, 4, 3, 2, 1, 0, 0, 3, 3, 3, 3};
    add("rleClippedRunsAndTrailingCodes", old8, f, after);
  }
  return cases;
}

class BmpEditorFiles : public testing::TestWithParam<GoodFile> {};

TEST_P(BmpEditorFiles, ReplaceTheImageAlone) {
  const GoodFile& c = GetParam();
  ConverterRig rig(archiveOf({kNeighbour, c.before, kNeighbour}), Format::Bmp);
  EXPECT_EQ(rig.replace(1, c.bytes), "Replaced: pic with dir/image.bmp");
  EXPECT_EQ(rig.bytes(), gen::buildArchive(archiveOf({kNeighbour, c.after, kNeighbour})));
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpEditorFiles, testing::ValuesIn(goodFiles()),
                         [](const testing::TestParamInfo<GoodFile>& p) {
                           return std::string(p.param.what);
                         });

// The packing the cases above build their files and images with, pinned to
// bytes written out by hand from the format: in a row of 1, 2 or 4-bit
// pixels the leftmost pixel stands in the high bits of its byte, and a row
// ends in whole bytes with the bits left over 0. Two rows each.
TEST(BmpEditorFiles, TheCasesPackIndicesAsTheFormatDoes) {
  struct Case {
    uint32_t bits;
    uint32_t width;
    std::vector<uint8_t> indices;  // bottom row first
    std::vector<uint8_t> rows;
  };
  const Case cases[] = {
      {1,
       11,
       {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
       {0xB2, 0xE0, 0x4D, 0x80}},
      {2, 6, {3, 0, 2, 1, 1, 2, 0, 1, 2, 3, 3, 0}, {0xC9, 0x60, 0x1B, 0xC0}},
      {4, 3, {0xA, 0x3, 0xF, 0x1, 0x0, 0x7}, {0xA3, 0xF0, 0x10, 0x70}},
      {8, 2, {7, 200, 255, 0}, {7, 200, 255, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packed(c.indices, c.width, 2, c.bits), c.rows) << c.bits << "-bit";
    GenImage img;
    img.xSize = static_cast<uint16_t>(c.width);
    img.ySize = 2;
    img.bitsPerPixel = static_cast<uint8_t>(c.bits);
    img.pixels = c.rows;
    EXPECT_EQ(indicesOf(img), c.indices) << c.bits << "-bit";
  }
}

// Files of other depths against the archive's bytes written out by hand:
// a 4-bit file for an 8-bit image and a 1-bit file for a 4-bit image.
TEST(BmpEditorFiles, OtherDepthsGiveTheBytesWrittenOut) {
  struct Case {
    const char* what;
    GenImage before;
    uint16_t bits;
    std::vector<uint8_t> table;       // blue, green, red, fourth byte
    std::vector<uint8_t> fileRows;    // bottom first, padded to 4 bytes
    std::vector<uint8_t> palette;     // the archive's entries afterwards
    std::vector<uint8_t> storedRows;  // the archive's rows afterwards
  };
  const GenImage eight = drawnImage("pic", 5, 2, 8, 3, 1);
  const GenImage four = drawnImage("pic", 9, 2, 4, 3, 1);
  auto kept = [](const GenImage& img, std::vector<uint8_t> first) {
    first.insert(first.end(), img.palette.begin() + static_cast<std::ptrdiff_t>(first.size()),
                 img.palette.end());
    return first;
  };
  const Case cases[] = {
      {"4-bit file, 8-bit image of 3 entries",
       eight,
       4,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 1, 2, 3, 4},
       {0x12, 0x00, 0x20, 0x00, 0x01, 0x21, 0x00, 0x00},
       {30, 20, 10, 40, 70, 60, 50, 80, 110, 100, 90, 120},
       {1, 2, 0, 0, 2, 0, 1, 2, 1, 0}},
      {"1-bit file, 4-bit image of 3 entries",
       four,
       1,
       {10, 20, 30, 40, 50, 60, 70, 80},
       {0x9D, 0x80, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00},
       kept(four, {30, 20, 10, 40, 70, 60, 50, 80}),
       {0x10, 0x01, 0x11, 0x01, 0x10, 0x01, 0x10, 0x00, 0x10, 0x00}},
  };
  for (const Case& c : cases) {
    BmpFields f;
    f.width = c.before.xSize;
    f.height = c.before.ySize;
    f.bits = c.bits;
    f.table = c.table;
    f.pixels = c.fileRows;
    GenImage after = c.before;
    after.palette = c.palette;
    after.pixels = c.storedRows;
    ConverterRig rig(archiveOf({c.before}), Format::Bmp);
    EXPECT_EQ(rig.replace(0, buildBmpFile(f)), "Replaced: pic with dir/image.bmp") << c.what;
    EXPECT_EQ(rig.bytes(), gen::buildArchive(archiveOf({after}))) << c.what;
  }
}

// A file refused or fatal: the image, the file and the outcome.
struct RefusedFile {
  const char* what;
  GenImage image;
  std::vector<uint8_t> bytes;
  std::string outcome;
};

void PrintTo(const RefusedFile& c, std::ostream* os) {
  *os << c.what;
}

std::vector<RefusedFile> refusedFiles() {
  const GenImage eight = drawnImage("pic", 13, 5, 8, 256, 1);
  const GenImage four = drawnImage("pic", 13, 5, 4, 16, 1);
  const GenImage true16 = drawnImage("pic", 7, 3, 16, 0, 1);
  const GenImage true24 = drawnImage("pic", 5, 3, 24, 0, 1);
  const GenImage true32 = drawnImage("pic", 5, 3, 32, 0, 1);
  const std::string notRead = ", which tessix does not read; save it uncompressed";
  std::vector<RefusedFile> cases;
  auto add = [&](const char* what, const GenImage& image, const BmpFields& f,
                 const std::string& why) {
    cases.push_back({what, image, buildBmpFile(f), why});
  };
  auto refused = [](const std::string& why) { return "NOT replaced: pic - dir/image.bmp " + why; };
  const std::string rows8 = "FATAL: bmpReplace() Reading bytesPerLine(16) from file: dir/image.bmp";

  BmpFields f = indexedFile(eight, 8, 256);
  f.compression = 4;
  add("jpeg", eight, f, refused("uses JPEG compression" + notRead));
  f.compression = 5;
  add("png", eight, f, refused("uses PNG compression" + notRead));
  f.compression = 6;
  add("alphaBitfields", eight, f, refused("uses compression 6" + notRead));
  f.compression = 3;
  f.infoLen = 64;
  add("os2Huffman", eight, f, refused("uses OS/2 Huffman 1D compression" + notRead));
  BmpFields rle24 = trueColourFile(true24);
  rle24.infoLen = 64;
  rle24.compression = 4;
  add("os2Rle24", true24, rle24, refused("uses OS/2 RLE24 compression" + notRead));

  BmpFields deep = trueColourFile(true32);
  deep.bits = 64;
  add("sixtyFourBits", true32, deep,
      refused("has 64 bits per pixel, which tessix does not read; save it as a 32-bit BMP"));
  BmpFields bf8 = indexedFile(eight, 8, 256);
  bf8.compression = 3;
  bf8.masks = {0xE0, 0x1C, 0x03};
  add("bitfieldsAt8Bits", eight, bf8,
      refused("uses BI_BITFIELDS at 8 bits per pixel; tessix reads it at 16 and 32 only"));
  BmpFields bf24 = trueColourFile(true24);
  bf24.compression = 3;
  bf24.masks = {0xFF0000, 0xFF00, 0xFF};
  add("bitfieldsAt24Bits", true24, bf24,
      refused("uses BI_BITFIELDS at 24 bits per pixel; tessix reads it at 16 and 32 only"));
  BmpFields m565 = trueColourFile(true16);
  m565.compression = 3;
  m565.masks = {0xF800, 0x07E0, 0x001F};
  add("masks565", true16, m565,
      refused("has the colour masks red 0xF800, green 0x7E0, blue 0x1F; tessix takes 5-5-5-bit "
              "channels only and does not convert colours"));
  BmpFields m101010 = trueColourFile(true32);
  m101010.compression = 3;
  m101010.infoLen = 124;
  m101010.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
  add("masks101010", true32, m101010,
      refused("has the colour masks red 0x3FF00000, green 0xFFC00, blue 0x3FF; tessix takes "
              "8-8-8-bit channels only and does not convert colours"));

  BmpFields as16 = trueColourFile(true16);
  as16.width = 5;
  as16.pixels.resize(3 * 12);
  add("sixteenBitFileFor24BitImage", true24, as16,
      refused("must be 5*3 24-bit (it is 5*3 16-bit); save it as a 24-bit BMP"));
  // A 32-bit file with an alpha channel for a 24-bit image: one see-through
  // pixel, in the last row read (the top one), and nothing is written.
  BmpFields alpha32 = trueColourFile(true32);
  alpha32.compression = 3;
  alpha32.infoLen = 124;
  alpha32.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  for (size_t p = 3; p < alpha32.pixels.size(); p += 4) alpha32.pixels[p] = 0xFF;
  alpha32.pixels[4 * (5 * 2 + 3) + 3] = 0xFE;
  add("seeThroughFileFor24BitImage", true24, alpha32,
      refused("has 1 see-through pixels (first at x=3, y=0): remove the alpha channel (GIMP: "
              "Layer > Transparency > Remove Alpha Channel; ImageMagick: -alpha off)"));
  BmpFields wideAlpha = alpha32;
  wideAlpha.width = 6;
  wideAlpha.pixels.resize(6 * 3 * 4, 0xFF);
  add("alphaFileOfAnotherWidth", true24, wideAlpha,
      refused("must be 5*3 24-bit (it is 6*3 32-bit with alpha); make it 5*3 pixels (GIMP: Image "
              "> Canvas Size)"));
  add("twentyFourBitFileFor32BitImage", true32, trueColourFile(true24),
      refused("must be 5*3 32-bit (it is 5*3 24-bit); save it as a 32-bit BMP"));
  BmpFields as24 = trueColourFile(true24);
  as24.width = 7;
  as24.pixels.resize(3 * 24);
  add("twentyFourBitFileFor16BitImage", true16, as24,
      refused("must be 7*3 16-bit (it is 7*3 24-bit); save it as a 16-bit BMP"));
  BmpFields trueFor8 = trueColourFile(drawnImage("pic", 13, 5, 24, 0, 2));
  add("trueColourFileForEightBitImage", eight, trueFor8,
      refused("must be 13*5 8-bit (it is 13*5 24-bit); save it indexed with the image's palette, "
              "or replace with -k"));
  // By colour would not take a 16-bit file, nor any file for an image
  // without palette entries: no -k then.
  BmpFields sixteenFor8 = trueColourFile(drawnImage("pic", 13, 5, 16, 0, 2));
  add("sixteenBitFileForEightBitImage", eight, sixteenFor8,
      refused("must be 13*5 8-bit (it is 13*5 16-bit); save it indexed with the image's palette"));
  add("trueColourFileForImageWithoutEntries", drawnImage("pic", 13, 5, 8, 0, 1), trueFor8,
      refused("must be 13*5 8-bit (it is 13*5 24-bit); save it indexed with the image's palette"));

  // Indices that point past the file's own table, or past a 4-bit image's.
  BmpFields beyond = indexedFile(sixteenColours(eight), 8, 16);
  beyond.pixels[20] = 200;
  add("indexBeyondTable", eight, beyond,
      refused("uses colour index 200, beyond its colour table of 16 entries"));
  BmpFields beyondRle = beyond;
  beyondRle.compression = 1;
  beyondRle.pixels = {13, 3, 0, 0, 5, 1, 1, 200, 7, 2, 0, 0, 0, 1};
  add("rleIndexBeyondTable", eight, beyondRle,
      refused("uses colour index 200, beyond its colour table of 16 entries"));
  BmpFields highFor4 = indexedFile(eight, 8, 256);
  add("highIndexForFourBitImage", four, highFor4,
      refused("uses colour index 255, and a 4-bit image takes indices below 16; reduce it to the "
              "image's 16 colours"));
  BmpFields oneEntry = indexedFile(drawnImage("pic", 5, 3, 1, 2, 2), 1, 1);
  add("oneBitBeyondItsTable", true24, oneEntry,
      refused("uses colour index 1, beyond its colour table of 1 entry"));

  // RLE that BMP does not allow.
  BmpFields rleDepth = indexedFile(four, 4, 16);
  rleDepth.compression = 1;
  rleDepth.pixels = {0, 1};
  add("rle8At4Bits", four, rleDepth,
      refused("declares RLE8 compression for 4-bit pixels, which BMP does not allow"));
  BmpFields rleTopDown = indexedFile(eight, 8, 256);
  rleTopDown.compression = 1;
  rleTopDown.height = -5;
  rleTopDown.pixels = encodeRle(indicesOf(eight), 13, 5, 8);
  add("rleTopDown", eight, rleTopDown,
      refused("is a top-down file with RLE8 compression, which BMP does not allow"));

  // Files that end early end the run, before anything is written.
  BmpFields shortRle = indexedFile(eight, 8, 256);
  shortRle.compression = 1;
  shortRle.pixels = encodeRle(indicesOf(eight), 13, 5, 8);
  shortRle.pixels.resize(shortRle.pixels.size() - 12);
  add("rleEndsEarly", eight, shortRle, rows8);
  BmpFields noRle = shortRle;
  noRle.pixels.clear();
  add("rleEmpty", eight, noRle, rows8);
  BmpFields os2Short = indexedFile(eight, 8, 256);
  os2Short.infoLen = 12;
  os2Short.table = os2ColourTableOf(eight.palette);
  os2Short.offBits = 14 + 12 + 768;
  std::vector<uint8_t> os2Bytes = buildBmpFile(os2Short);
  os2Bytes.resize(14 + 12 + 700);
  cases.push_back({"os2TableEndsEarly", eight, os2Bytes,
                   "FATAL: bmpReplace() Reading palette (768 bytes) from file: dir/image.bmp"});
  std::vector<uint8_t> os2Header = buildBmpFile(os2Short);
  os2Header.resize(14 + 10);
  cases.push_back({"os2HeaderEndsEarly", eight, os2Header,
                   "FATAL: bmpReplace() Reading BMP Info Header from file: dir/image.bmp"});
  BmpFields masksMissing = trueColourFile(true16);
  masksMissing.compression = 3;
  std::vector<uint8_t> noMasks = buildBmpFile(masksMissing);
  noMasks.resize(14 + 40 + 8);
  cases.push_back({"masksEndEarly", true16, noMasks,
                   "FATAL: bmpReplace() Reading BMP Info Header from file: dir/image.bmp"});
  return cases;
}

class BmpRefusedFiles : public testing::TestWithParam<RefusedFile> {};

TEST_P(BmpRefusedFiles, GiveTheirTextAndNoChange) {
  const RefusedFile& c = GetParam();
  ConverterRig rig(archiveOf({kNeighbour, c.image, kNeighbour}), Format::Bmp);
  const std::vector<uint8_t> before = rig.bytes();
  EXPECT_EQ(rig.replace(1, c.bytes), c.outcome);
  EXPECT_EQ(rig.bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpRefusedFiles, testing::ValuesIn(refusedFiles()),
                         [](const testing::TestParamInfo<RefusedFile>& p) {
                           return std::string(p.param.what);
                         });

}  // namespace
}  // namespace tessix::test
