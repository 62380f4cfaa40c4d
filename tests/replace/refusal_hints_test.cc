// What a refusal tells the user to do, after what the file is: each step
// once, through the BMP and PCX replaces (the PNG ones beside their
// refusals in png/). A refusal offers -k only where a replace by colour
// would take the file as it is: each such file is then replaced with -k,
// and each that does not offer it is refused with -k too.
#include <gtest/gtest.h>

#include "pcx/pcx_file_builder.h"
#include "support/bmp_file_builder.h"
#include "support/converter_rig.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;

// The picture of an indexed image (one byte a pixel, bottom row first) as
// true-colour pixels of `bytes` each: blue, green, red (and a fourth byte
// of 255). Every colour is one of the image's palette entries.
Bytes coloursOf(const GenImage& img, uint32_t bytes) {
  Bytes out;
  for (uint8_t index : img.pixels) {
    const uint8_t* entry = img.palette.data() + size_t{4} * index;
    out.insert(out.end(), {entry[2], entry[1], entry[0]});
    if (bytes == 4) out.push_back(0xFF);
  }
  return out;
}

BmpFields bmpOf(uint16_t bits, uint32_t width, uint32_t height, const Bytes& pixels) {
  BmpFields f;
  f.width = static_cast<int32_t>(width);
  f.height = static_cast<int32_t>(height);
  f.bits = bits;
  f.pixels = padBmpRows(pixels, width * bits / 8, height);
  return f;
}

// A PCX of three 8-bit planes with the picture of an 8-bit image.
Bytes rgbPcxOf(const GenImage& img) {
  PcxFile f;
  f.planes = 3;
  f.xmax = static_cast<uint16_t>(img.xSize - 1);
  f.ymax = static_cast<uint16_t>(img.ySize - 1);
  f.bytesPerLine = static_cast<uint16_t>(img.xSize + img.xSize % 2);
  f.withPalette = false;
  for (size_t y = img.ySize; y-- > 0;) {
    for (size_t k = 0; k < 3; ++k) {
      Bytes line(f.bytesPerLine, 0);
      for (size_t x = 0; x < img.xSize; ++x) {
        line[x] = img.palette[size_t{4} * img.pixels[y * img.xSize + x] + k];
      }
      f.lines.push_back(line);
    }
  }
  return f.bytes();
}

TEST(RefusalHints, EachRefusalSaysWhatToDo) {
  const GenImage eight = drawnImage("pic", 6, 4, 8, 256, 1);
  const GenImage bare = drawnImage("pic", 6, 4, 8, 0, 1);  // no entries to keep
  const GenImage four = drawnImage("pic", 6, 4, 4, 16, 1);
  const GenImage rgb = drawnImage("pic", 6, 4, 24, 0, 1);
  // Another picture in the image's colours, which by colour would take.
  GenImage moved = eight;
  for (uint8_t& index : moved.pixels) index = static_cast<uint8_t>(index + 1);
  const Bytes trueColour = buildBmpFile(bmpOf(24, 6, 4, coloursOf(moved, 3)));
  BmpFields wide = bmpOf(24, 7, 4, Bytes(size_t{7} * 4 * 3, 9));
  BmpFields seeThrough = bmpOf(32, 6, 4, Bytes(size_t{6} * 4 * 4, 0xFF));
  seeThrough.infoLen = 124;
  seeThrough.compression = 3;
  seeThrough.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  seeThrough.pixels[4 * (6 * 3 + 2) + 3] = 0;  // the last row read, the top one
  BmpFields manyColours = bmpOf(8, 6, 4, Bytes(size_t{6} * 4, 3));
  manyColours.table = Bytes(size_t{4} * 256, 0x20);
  manyColours.pixels[5] = 17;
  PcxFile twoPlanes = pcxFor24Bit(rgb, 6);
  twoPlanes.planes = 2;

  const std::string byColour = "; save it indexed with the image's palette, or replace with -k";
  const std::string indexed = "; save it indexed with the image's palette";
  struct Case {
    const char* what;
    GenImage image;
    Format format;
    bool keep;
    Bytes file;
    std::string problem;  // after "NOT replaced: pic - dir/pic.*"
    const char* withK;    // how the replace with -k begins, or nothing to try
  };
  const Case cases[] = {
      {"24-bit BMP for an 8-bit image", eight, Format::Bmp, false, trueColour,
       " must be 6*4 8-bit (it is 6*4 24-bit)" + byColour, "Replaced:"},
      {"16-bit BMP for an 8-bit image", eight, Format::Bmp, false,
       buildBmpFile(bmpOf(16, 6, 4, Bytes(size_t{6} * 4 * 2, 1))),
       " must be 6*4 8-bit (it is 6*4 16-bit)" + indexed, "NOT replaced:"},
      {"24-bit BMP for an image without entries", bare, Format::Bmp, false, trueColour,
       " must be 6*4 8-bit (it is 6*4 24-bit)" + indexed, "NOT replaced:"},
      {"three planes for an 8-bit image", eight, Format::Pcx, false, rgbPcxOf(moved),
       " must be 6*4 8-bit (it is 6*4, 3 planes of 8 bits)" + byColour, "Replaced:"},
      {"three planes for an image without entries", bare, Format::Pcx, false, rgbPcxOf(moved),
       " must be 6*4 8-bit (it is 6*4, 3 planes of 8 bits)" + indexed, "NOT replaced:"},
      {"another size, by colour", eight, Format::Bmp, true, buildBmpFile(wide),
       " must be 6*4 8-bit (it is 7*4 24-bit); make it 6*4 pixels (GIMP: Image > Canvas Size)",
       nullptr},
      {"see-through pixels", rgb, Format::Bmp, false, buildBmpFile(seeThrough),
       " has 1 see-through pixels (first at x=2, y=0): remove the alpha channel (GIMP: Layer > "
       "Transparency > Remove Alpha Channel; ImageMagick: -alpha off)",
       nullptr},
      {"too many colours for a 4-bit image", four, Format::Bmp, false, buildBmpFile(manyColours),
       " uses colour index 17, and a 4-bit image takes indices below 16; reduce it to the image's "
       "16 colours",
       nullptr},
      {"a 24-bit image's other depth", rgb, Format::Bmp, false,
       buildBmpFile(bmpOf(16, 6, 4, Bytes(size_t{6} * 4 * 2, 1))),
       " must be 6*4 24-bit (it is 6*4 16-bit); save it as a 24-bit BMP", nullptr},
      {"a 24-bit image's other planes", rgb, Format::Pcx, false, twoPlanes.bytes(),
       " must be 6*4 24-bit (it is 6*4, 2 planes of 8 bits); save it as a 24-bit PCX (3 planes of "
       "8 bits)",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.format == Format::Bmp ? "dir/pic.bmp" : "dir/pic.pcx";
    ConverterRig rig(gen::buildArchive(archiveOf({c.image})), c.format, path);
    rig.keepPalette = c.keep;
    EXPECT_EQ(rig.replace(0, c.file), "NOT replaced: pic - " + path + c.problem);
    EXPECT_EQ(rig.bytes(), rig.original());
    if (c.withK == nullptr) continue;
    rig.keepPalette = true;
    const std::string text = rig.replace(0, c.file);
    EXPECT_EQ(text.rfind(c.withK, 0), 0U) << text;
  }
}

}  // namespace
}  // namespace tessix::test
