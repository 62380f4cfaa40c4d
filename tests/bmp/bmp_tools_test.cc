// BMP files made at test time by ImageMagick, GraphicsMagick, netpbm and
// Pillow, with their defaults and common options: from the picture itself,
// and by re-saving the file tessix wrote. Each must replace the image to
// the picture's colours. Tests skip when a tool is not installed.
#include <gtest/gtest.h>

#include "bmp/bmp_picture.h"
#include "support/converter_rig.h"
#include "support/external_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix::test {
namespace {

using gen::drawnImage;
using gen::GenImage;

enum class Tool { ImageMagick, GraphicsMagick, Netpbm, Pillow };

const char* toolName(Tool t) {
  switch (t) {
    case Tool::ImageMagick:
      return "ImageMagick";
    case Tool::GraphicsMagick:
      return "GraphicsMagick";
    case Tool::Netpbm:
      return "netpbm";
    case Tool::Pillow:
      return "Pillow";
  }
  return "";
}

// The program that runs the tool, or empty when it is not installed.
std::string programOf(Tool t) {
  switch (t) {
    case Tool::ImageMagick:
      return imageMagickConvert();
    case Tool::GraphicsMagick:
      return graphicsMagick();
    case Tool::Netpbm:
      return findProgram("ppmtobmp").empty() || findProgram("bmptopnm").empty() ? "" : "netpbm";
    case Tool::Pillow:
      return pythonWithPillow();
  }
  return "";
}

// Pillow: "python3 -c SCRIPT IN OUT MODE"; MODE P makes a paletted picture.
const char* const kPillowSave =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "if sys.argv[3] == 'P':\n"
    "    im = im.convert('P', palette=Image.ADAPTIVE, colors=256)\n"
    "im.save(sys.argv[2], 'BMP')\n";

// Converts `in` (a PPM or BMP file) to the BMP file `out` with the tool and
// options; returns an error text, empty on success.
std::string convert(Tool tool, const std::vector<std::string>& options, const std::string& in,
                    const std::string& out) {
  const std::string program = programOf(tool);
  ProgramRun run;
  ProgramResult result;
  switch (tool) {
    case Tool::ImageMagick:
    case Tool::GraphicsMagick: {
      // An option "PREFIX:" goes in front of the output file's name.
      std::string target = out;
      if (tool == Tool::GraphicsMagick) run.args.push_back("convert");
      run.args.push_back(in);
      for (const std::string& o : options) {
        if (!o.empty() && o.back() == ':') {
          target = o + out;
        } else {
          run.args.push_back(o);
        }
      }
      run.args.push_back(target);
      result = runProgram(program, run);
      break;
    }
    case Tool::Netpbm: {
      std::string ppmPath = in;
      if (in.size() > 4 && in.substr(in.size() - 4) == ".bmp") {
        run.args = {in};
        const ProgramResult pnm = runProgram(findProgram("bmptopnm"), run);
        if (pnm.exitStatus != 0) return "bmptopnm: " + pnm.err;
        ppmPath = out + ".ppm";
        writeFileBytes(ppmPath, std::vector<uint8_t>(pnm.out.begin(), pnm.out.end()));
      }
      run.args = options;
      run.args.push_back(ppmPath);
      result = runProgram(findProgram("ppmtobmp"), run);
      if (result.exitStatus == 0)
        writeFileBytes(out, std::vector<uint8_t>(result.out.begin(), result.out.end()));
      break;
    }
    case Tool::Pillow:
      run.args = {"-c", kPillowSave, in, out, options.empty() ? "" : options[0]};
      result = runProgram(program, run);
      break;
  }
  if (result.exitStatus != 0) return std::string(toolName(tool)) + " failed: " + result.err;
  return "";
}

// The archive images the tools' files replace.
struct Subject {
  const char* name;
  GenImage image;
  bool manyColours = false;  // more than 256: no paletted file can hold it
};

GenImage fewColours(GenImage img, uint32_t colours) {
  for (auto& p : img.pixels) p = static_cast<uint8_t>(p % colours);
  return img;
}

// A true-colour picture of few, well-separated colours, which the tools'
// quantisers keep exactly when they write a paletted file.
GenImage coarseColours(GenImage img) {
  for (auto& p : img.pixels) p = static_cast<uint8_t>(p & 0xE0);
  return img;
}

std::vector<Subject> subjects() {
  return {
      {"eightBit", drawnImage("pic", 29, 11, 8, 256, 8)},
      {"eightBitOf12Colours", fewColours(drawnImage("pic", 29, 11, 8, 256, 9), 12)},
      {"fourBit", drawnImage("pic", 29, 11, 4, 16, 10)},
      {"trueColour", coarseColours(drawnImage("pic", 19, 11, 24, 0, 11))},
      {"trueColourOfManyColours", drawnImage("pic", 29, 11, 24, 0, 12), true},
  };
}

// The picture as a PPM file.
std::vector<uint8_t> ppmOf(const Picture& pic) {
  const std::string head =
      "P6\n" + std::to_string(pic.width) + " " + std::to_string(pic.height) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (uint32_t v : pic.rgb) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Replaces `subject` in an archive that holds another picture of its shape
// and expects the picture's colours back.
void expectReplacesToPicture(const GenImage& subject, const std::vector<uint8_t>& file) {
  GenImage other =
      drawnImage("pic", subject.xSize, subject.ySize, subject.bitsPerPixel, subject.palEntries, 77);
  for (auto& b : other.pixels) b = static_cast<uint8_t>(~b);
  ConverterRig rig(archiveOf({other}), Format::Bmp);
  ASSERT_EQ(rig.replace(0, file), "Replaced: pic with dir/image.bmp");
  GenImage after = subject;
  const auto palAt = static_cast<std::ptrdiff_t>(rig.palOff(0));
  const auto pixAt = static_cast<std::ptrdiff_t>(rig.pixOff(0));
  after.palette.assign(rig.bytes().begin() + palAt, rig.bytes().begin() + pixAt);
  after.pixels.assign(
      rig.bytes().begin() + pixAt,
      rig.bytes().begin() + pixAt + static_cast<std::ptrdiff_t>(subject.pixels.size()));
  EXPECT_EQ(pictureOf(after).rgb, pictureOf(subject).rgb);
}

struct ToolCase {
  std::string name;
  Tool tool;
  std::vector<std::string> options;
  Subject subject;
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ToolCase> fromPictureCases() {
  struct Variant {
    const char* name;
    Tool tool;
    std::vector<std::string> options;
    bool indexedToo;  // whether it writes indexed files of a paletted picture
  };
  const std::vector<Variant> variants = {
      {"imDefault", Tool::ImageMagick, {}, false},
      {"imPalette", Tool::ImageMagick, {"-type", "palette"}, true},
      {"imPaletteUncompressed", Tool::ImageMagick, {"-type", "palette", "-compress", "none"}, true},
      {"imPaletteBmp3", Tool::ImageMagick, {"-type", "palette", "BMP3:"}, true},
      {"imPaletteOs2", Tool::ImageMagick, {"-type", "palette", "BMP2:"}, true},
      {"imOs2", Tool::ImageMagick, {"BMP2:"}, false},
      {"gmDefault", Tool::GraphicsMagick, {}, false},
      {"gmPalette", Tool::GraphicsMagick, {"-type", "palette"}, true},
      {"gmPaletteUncompressed",
       Tool::GraphicsMagick,
       {"-type", "palette", "-compress", "none"},
       true},
      {"netpbmDefault", Tool::Netpbm, {}, true},
      {"netpbm8", Tool::Netpbm, {"-bpp=8"}, true},
      {"netpbm24", Tool::Netpbm, {"-bpp=24"}, false},
      {"netpbmOs2", Tool::Netpbm, {"-os2"}, true},
      {"pillowDefault", Tool::Pillow, {}, false},
      {"pillowPalette", Tool::Pillow, {"P"}, true},
  };
  std::vector<ToolCase> cases;
  for (const Variant& v : variants) {
    for (const Subject& s : subjects()) {
      // A paletted file of more than 256 colours would lose some.
      if (s.image.bitsPerPixel <= 8 ? !v.indexedToo : s.manyColours && v.indexedToo) continue;
      cases.push_back({std::string(v.name) + "_" + s.name, v.tool, v.options, s});
    }
  }
  return cases;
}

std::vector<ToolCase> resaveCases() {
  std::vector<ToolCase> cases;
  for (Tool t : {Tool::ImageMagick, Tool::GraphicsMagick, Tool::Netpbm, Tool::Pillow}) {
    for (const Subject& s : subjects()) {
      // netpbm writes a paletted file when the picture has 256 colours or fewer.
      if (s.manyColours && t == Tool::Netpbm) continue;
      cases.push_back({std::string(toolName(t)) + "_" + s.name, t, {}, s});
    }
  }
  return cases;
}

class ToolFiles : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolFiles, ReplaceAsThePicture) {
  const ToolCase& c = GetParam();
  if (programOf(c.tool).empty()) GTEST_SKIP() << toolName(c.tool) << " is not installed";
  TempDir dir;
  writeFileBytes(dir.file("in.ppm"), ppmOf(pictureOf(c.subject.image)));
  ASSERT_EQ(convert(c.tool, c.options, dir.file("in.ppm"), dir.file("out.bmp")), "");
  expectReplacesToPicture(c.subject.image, readFileBytes(dir.file("out.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolFiles, testing::ValuesIn(fromPictureCases()),
                         [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

class ToolResaves : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolResaves, ReplaceAsThePicture) {
  const ToolCase& c = GetParam();
  if (programOf(c.tool).empty()) GTEST_SKIP() << toolName(c.tool) << " is not installed";
  TempDir dir;
  ConverterRig rig(archiveOf({c.subject.image}), Format::Bmp);
  writeFileBytes(dir.file("out.bmp"), rig.output(0));
  ASSERT_EQ(rig.fatal(), "");
  ASSERT_EQ(convert(c.tool, c.options, dir.file("out.bmp"), dir.file("resaved.bmp")), "");
  expectReplacesToPicture(c.subject.image, readFileBytes(dir.file("resaved.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolResaves, testing::ValuesIn(resaveCases()),
                         [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

}  // namespace
}  // namespace tessix::test
