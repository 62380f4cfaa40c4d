// The PNG layer against real encoders and decoders: Pillow reads what the
// writer writes, with its palette and the Software text; the reader reads
// what Pillow, ImageMagick and netpbm write, row for row.
#include <gtest/gtest.h>

#include <sstream>

#include "png_files.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix::test {
namespace {

// Pixel x of a raw row as one value a sample: indices and grey levels as
// they are, 16-bit samples in the host's order.
std::vector<uint32_t> samples(const PngHeader& h, const Bytes& row) {
  std::vector<uint32_t> out;
  const uint32_t n = h.width * pngChannels(h.colour);
  for (uint32_t i = 0; i < n; ++i) {
    if (h.bitDepth < 8) out.push_back(pixelBits(row, i, h.bitDepth));
    if (h.bitDepth == 8) out.push_back(row[i]);
    if (h.bitDepth == 16) out.push_back(static_cast<uint32_t>(row[2 * i] | (row[2 * i + 1] << 8)));
  }
  return out;
}

// Every pixel as red, green, blue, alpha of 8 bits: palette entries looked
// up, grey scaled to 8 bits and copied to all three, alpha 255 when the
// file has none.
Bytes rgbaPixels(const ReadBack& back) {
  const PngHeader& h = back.header;
  const uint32_t maxv = (1U << h.bitDepth) - 1, channels = pngChannels(h.colour);
  Bytes out;
  for (const Bytes& row : back.rows) {
    const std::vector<uint32_t> s = samples(h, row);
    for (uint32_t x = 0; x < h.width; ++x) {
      const uint32_t* p = &s[x * channels];
      auto scale = [&](uint32_t v) { return static_cast<uint8_t>(v * 255 / maxv); };
      switch (h.colour) {
        case PngColour::Palette:
          out.insert(out.end(), back.palette.begin() + 3 * p[0],
                     back.palette.begin() + 3 * p[0] + 3);
          out.push_back(255);
          break;
        case PngColour::Grey:
        case PngColour::GreyAlpha:
          out.insert(out.end(), 3, scale(p[0]));
          out.push_back(h.colour == PngColour::GreyAlpha ? scale(p[1]) : 255);
          break;
        case PngColour::Rgb:
        case PngColour::RgbAlpha:
          for (uint32_t c = 0; c < 3; ++c) out.push_back(scale(p[c]));
          out.push_back(h.colour == PngColour::RgbAlpha ? scale(p[3]) : 255);
          break;
      }
    }
  }
  return out;
}

// The picture's rows as Pillow's frombytes takes them: palette and grey
// pictures of 8 bits or more as they are; below 8 bits one byte an index
// (mode P) or packed bits (mode 1).
Bytes pillowRaw(const RawPng& png, bool packed) {
  Bytes raw;
  for (const Bytes& row : png.rows) {
    if (png.header.bitDepth < 8 && !packed) {
      for (uint32_t x = 0; x < png.header.width; ++x)
        raw.push_back(static_cast<uint8_t>(pixelBits(row, x, png.header.bitDepth)));
    } else {
      raw.insert(raw.end(), row.begin(), row.end());
    }
  }
  return raw;
}

TEST(PngDecoders, PillowReadsWhatTheWriterWrites) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const char* const script =
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "pal = im.palette.tobytes().hex() if im.mode == 'P' else '-'\n"
      "print(im.mode, im.size[0], im.size[1], pal, im.info.get('Software', '-'), "
      "im.tobytes().hex())\n";
  struct Case {
    PngColour colour;
    uint8_t depth;
    uint32_t entries;
    std::string mode;
  };
  const std::vector<Case> cases{
      {PngColour::Palette, 1, 2, "P"},     {PngColour::Palette, 4, 11, "P"},
      {PngColour::Palette, 4, 16, "P"},    {PngColour::Palette, 8, 256, "P"},
      {PngColour::Palette, 8, 5, "P"},     {PngColour::Rgb, 8, 0, "RGB"},
      {PngColour::RgbAlpha, 8, 0, "RGBA"}, {PngColour::Grey, 8, 0, "L"}};
  TempDir dir;
  for (const Case& c : cases) {
    const RawPng png = patternPng(c.colour, c.depth, 13, 7, c.entries);
    const std::string path = dir.file("out.png");
    writeFileBytes(path, writeWithTessix(png, "tessix 1.32"));
    std::string out;
    ASSERT_TRUE(runsOk(python, {"-c", script, path}, &out));
    std::ostringstream want;
    want << c.mode << " 13 7 " << (c.entries ? hexText(png.palette) : "-") << " tessix 1.32 "
         << hexText(pillowRaw(png, false)) << "\n";
    EXPECT_EQ(out, want.str()) << c.mode << " " << int{c.depth} << " bits";
  }
}

TEST(PngEncoders, ReaderReadsWhatPillowWrites) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const char* const script =
      "import sys\nfrom PIL import Image\n"
      "mode, w, h, raw, pal, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], "
      "sys.argv[5], sys.argv[6]\n"
      "im = Image.frombytes(mode, (w, h), open(raw, 'rb').read())\n"
      "if mode == 'P': im.putpalette(open(pal, 'rb').read())\n"
      "im.save(out, 'PNG')\n";
  // Pillow writes a palette of up to 2, 4 or 16 entries with 1, 2 or 4 bits.
  struct Case {
    std::string mode;
    PngColour colour;
    uint8_t depth;
    uint32_t entries;
  };
  const std::vector<Case> cases{
      {"P", PngColour::Palette, 1, 2},  {"P", PngColour::Palette, 2, 3},
      {"P", PngColour::Palette, 4, 11}, {"P", PngColour::Palette, 8, 256},
      {"P", PngColour::Palette, 8, 40}, {"1", PngColour::Grey, 1, 0},
      {"L", PngColour::Grey, 8, 0},     {"LA", PngColour::GreyAlpha, 8, 0},
      {"RGB", PngColour::Rgb, 8, 0},    {"RGBA", PngColour::RgbAlpha, 8, 0}};
  TempDir dir;
  for (const Case& c : cases) {
    const RawPng png = patternPng(c.colour, c.depth, 19, 11, c.entries);
    const std::string raw = dir.file("raw"), pal = dir.file("pal"), out = dir.file("out.png");
    writeFileBytes(raw, pillowRaw(png, c.mode == "1"));
    writeFileBytes(pal, png.palette);
    ASSERT_TRUE(runsOk(python, {"-c", script, c.mode, "19", "11", raw, pal, out}));
    const ReadBack back = readWithTessix(readFileBytes(out));
    ASSERT_FALSE(back.error) << c.mode << ": " << pngErrorText(*back.error);
    EXPECT_EQ(back.header.colour, c.colour) << c.mode;
    EXPECT_EQ(back.header.bitDepth, c.depth) << c.mode << " " << c.entries;
    EXPECT_EQ(back.palette, png.palette) << c.mode << " " << c.entries;
    EXPECT_EQ(back.rows, png.rows) << c.mode << " " << c.entries;
  }
}

// A PPM, PGM or PAM of the picture's RGBA pixels for the tools to read.
Bytes netpbmOf(const RawPng& png, const Bytes& rgba, char kind) {
  std::ostringstream head;
  const uint32_t w = png.header.width, h = png.header.height;
  if (kind == 'A') {
    head << "P7\nWIDTH " << w << "\nHEIGHT " << h
         << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  } else {
    head << (kind == 'G' ? "P5" : "P6") << "\n" << w << " " << h << "\n255\n";
  }
  const std::string text = head.str();
  Bytes out(text.begin(), text.end());
  for (size_t p = 0; p < rgba.size(); p += 4) {
    if (kind == 'G') {
      out.push_back(rgba[p]);
    } else {
      out.insert(out.end(), rgba.begin() + static_cast<ptrdiff_t>(p),
                 rgba.begin() + static_cast<ptrdiff_t>(p + (kind == 'A' ? 4 : 3)));
    }
  }
  return out;
}

// ImageMagick and netpbm choose their own palette order and depths: the
// reader must give every pixel its colour, and the layout the options ask for.
TEST(PngEncoders, ReaderReadsWhatImageMagickAndNetpbmWrite) {
  const std::string convert = imageMagickConvert(), pnmtopng = findProgram("pnmtopng");
  if (convert.empty() && pnmtopng.empty())
    GTEST_SKIP() << "neither ImageMagick nor netpbm is installed";
  struct Case {
    std::string name;
    bool magick;                       // ImageMagick, else netpbm
    std::vector<std::string> options;  // before the output (ImageMagick) or the input (netpbm)
    std::string format;                // the output's prefix (ImageMagick)
    char input;                        // 'C' colour PPM, 'G' grey PGM, 'A' PAM with alpha
    PngColour colour;
    bool interlaced;
  };
  const std::vector<Case> cases{
      {"PNG8", true, {}, "PNG8:", 'C', PngColour::Palette, false},
      {"PNG24", true, {}, "PNG24:", 'C', PngColour::Rgb, false},
      {"PNG32", true, {}, "PNG32:", 'A', PngColour::RgbAlpha, false},
      {"grey", true, {}, "PNG:", 'G', PngColour::Grey, false},
      {"interlaced PNG8", true, {"-interlace", "PNG"}, "PNG8:", 'C', PngColour::Palette, true},
      {"interlaced PNG24", true, {"-interlace", "PNG"}, "PNG24:", 'C', PngColour::Rgb, true},
      // pnmtopng writes a palette where the colours fit one.
      {"pnmtopng", false, {}, "", 'C', PngColour::Palette, false},
      {"pnmtopng -interlace", false, {"-interlace"}, "", 'C', PngColour::Palette, true},
      {"pnmtopng grey", false, {}, "", 'G', PngColour::Grey, false}};
  // Colours that stay under 256, with red and blue apart, and grey levels
  // that need all 8 bits.
  const RawPng picture = patternPng(PngColour::RgbAlpha, 8, 15, 11);
  TempDir dir;
  for (const Case& c : cases) {
    const std::string& tool = c.magick ? convert : pnmtopng;
    if (tool.empty()) continue;
    ReadBack source;
    source.header = picture.header;
    source.rows = picture.rows;
    Bytes want = rgbaPixels(source);
    for (size_t p = 0; p < want.size(); p += 4) {
      if (c.input == 'G') want[p + 1] = want[p + 2] = want[p];
      if (c.input != 'A') want[p + 3] = 255;
    }
    const std::string in = dir.file(c.input == 'A'   ? "in.pam"
                                    : c.input == 'G' ? "in.pgm"
                                                     : "in.ppm");
    const std::string out = dir.file("out.png");
    writeFileBytes(in, netpbmOf(picture, want, c.input));
    std::vector<std::string> args;
    if (c.magick) {
      args.push_back(in);
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(c.format + out);
      ASSERT_TRUE(runsOk(tool, args)) << c.name;
    } else {
      args = c.options;
      args.push_back(in);
      std::string png;
      ASSERT_TRUE(runsOk(tool, args, &png)) << c.name;
      writeFileBytes(out, Bytes(png.begin(), png.end()));
    }
    const ReadBack back = readWithTessix(readFileBytes(out));
    ASSERT_FALSE(back.error) << c.name << ": " << pngErrorText(*back.error);
    EXPECT_EQ(back.header.colour, c.colour) << c.name;
    EXPECT_EQ(back.header.interlaced, c.interlaced) << c.name;
    EXPECT_EQ(rgbaPixels(back), want) << c.name;
  }
}

}  // namespace
}  // namespace tessix::test
