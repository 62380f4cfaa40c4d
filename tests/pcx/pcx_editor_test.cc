// The users' loop with real tools: PCX files that ImageMagick,
// GraphicsMagick, netpbm and Pillow write at test time, with their default
// settings and the usual variants, replace each image with the picture the
// tool was given; and a file tessix wrote, re-saved by each of them, comes
// back as the picture it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pcx_tools.h"

namespace tessix::test {
namespace {

// Writes `out` (a .pcx path) from the picture in `ppm`; false when the tool
// is not installed.
struct Recipe {
  std::string name;
  // A true-colour file is refused for an 8-bit record, so this flag selects the refusal branch in
  // the test; a 24-bit record takes the same file.
  bool trueColour;     // the file it writes is 24-bit whatever the picture
  // The test skips pictures of more than 256 colours for these recipes, because the tool would
  // change the colours and the result could no longer equal the picture.
  bool forcesPalette;  // it makes an indexed file, quantising beyond 256 colours
  std::function<bool(const std::string& ppm, const std::string& out)> make;
};

// Pillow saves in the mode it opened: a PPM opens as RGB and gives a 24-bit file, while an indexed
// PCX stays indexed. That lets one script serve both as a recipe and as a re-saving peer.
const char* const kPillowSave =
    "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).save(sys.argv[2], 'PCX')\n";
// Numbers the colours in order of first appearance, so pixels A, B, A become indices 0, 1, 0 and
// nothing is quantised. The palette is filled up with zeros to 768 bytes. It works up to 256
// colours, beyond which an index no longer fits in a byte.
const char* const kPillowIndexed =
    "import sys\nfrom PIL import Image\n"
    "im = Image.open(sys.argv[1]).convert('RGB')\n"
    "colours = {}\n"
    "indices = [colours.setdefault(c, len(colours)) for c in im.getdata()]\n"
    "p = Image.new('P', im.size)\n"
    "p.putdata(indices)\n"
    "pal = [v for c in colours for v in c]\n"
    "p.putpalette(pal + [0] * (768 - len(pal)))\n"
    "p.save(sys.argv[2], 'PCX')\n";

// A tool that writes the file on its standard output.
bool toStdout(const std::string& program, std::vector<std::string> args, const std::string& out) {
  // The tool's output is collected in memory and then written to `out`. A non-zero exit is
  // recorded with EXPECT, which does not stop the caller, and the constant true lets a recipe
  // return this call directly.
  ProgramRun run;
  run.args = std::move(args);
  run.timeoutSeconds = 60;
  const ProgramResult r = runProgram(program, run);
  EXPECT_EQ(r.exitStatus, 0) << program << ": " << r.err;
  writeFileBytes(out, Bytes(r.out.begin(), r.out.end()));
  return true;
}

// A tool that is not found has an empty path and adds no recipe. The lambdas capture by value
// because they run after this function's locals are gone.
std::vector<Recipe> recipes() {
  const std::string ppmtopcx = findProgram("ppmtopcx"), convert = imageMagickConvert(),
                    gm = graphicsMagick(), python = pythonWithPillow();
  std::vector<Recipe> list;
  if (!ppmtopcx.empty()) {
    // The empty string stands for a run without options. Neither flag is set for the first two
    // variants, since ppmtopcx picks the layout from the number of colours in the picture.
    for (const std::string& option :
         {std::string(), std::string("-packed"), std::string("-8bit")}) {
      list.push_back({"netpbm ppmtopcx " + option, false, option == "-8bit",
                      [=](const std::string& in, const std::string& out) {
                        std::vector<std::string> args;
                        // An empty option must be left out, or the tool would receive an empty
                        // argument.
                        if (!option.empty()) args.push_back(option);
                        args.push_back(in);
                        return toStdout(ppmtopcx, args, out);
                      }});
    }
  }
  struct Magick {
    std::string tool, program;
    std::vector<std::string> prefix;
  };
  // GraphicsMagick takes "convert" as a subcommand, while ImageMagick's converter is a program of
  // its own; `prefix` carries that difference so that one lambda serves both.
  for (const Magick& magick :
       {Magick{"ImageMagick", convert, {}}, Magick{"GraphicsMagick", gm, {"convert"}}}) {
    if (magick.program.empty()) continue;
    const std::string tool = magick.tool, program = magick.program;
    const std::vector<std::string> prefix = magick.prefix;
    // The two flags are opposites here: the default run writes 24-bit, and the "-type Palette" run
    // writes an indexed file.
    for (const bool palette : {false, true}) {
      list.push_back({tool + (palette ? " -type Palette" : " default"), !palette, palette,
                      [=](const std::string& in, const std::string& out) {
                        std::vector<std::string> args = prefix;
                        args.push_back(in);
                        // The type option has to stand after the input and before the output to
                        // act on the image that was read.
                        if (palette) args.insert(args.end(), {"-type", "Palette"});
                        args.push_back(out);
                        EXPECT_TRUE(runsOk(program, args));
                        return true;
                      }});
    }
  }
  if (!python.empty()) {
    list.push_back(
        {"Pillow default", true, false, [=](const std::string& in, const std::string& out) {
           EXPECT_TRUE(runPillow(python, kPillowSave, {in, out}));
           return true;
         }});
    list.push_back(
        {"Pillow indexed", false, true, [=](const std::string& in, const std::string& out) {
           EXPECT_TRUE(runPillow(python, kPillowIndexed, {in, out}));
           return true;
         }});
  }
  return list;
}

// Packs each pixel into one number, so bytes 0x12, 0x34, 0x56 become 0x123456. The sort is needed
// because std::unique drops only adjacent duplicates. An empty picture gives 0.
size_t colourCount(const Picture& pic) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3) {
    colours.push_back(uint32_t{pic.rgb[i]} << 16 | uint32_t{pic.rgb[i + 1]} << 8 | pic.rgb[i + 2]);
  }
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// A 24-bit image showing only `colours` colours.
gen::GenImage fewColours24(const std::string& name, uint16_t w, uint16_t h, unsigned colours) {
  // drawnImage supplies the name, size and buffers; the loop then overwrites each pixel.
  gen::GenImage img = gen::drawnImage(name, w, h, 24, 0, 3);
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    // c stays below `colours`. For w = 17 and 40 colours, pixel 20 is x = 3, y = 1, so c = 24 and
    // the bytes are 34, 127 and 342 - 256 = 86. Wrapping is harmless: 9 is odd, so the first byte
    // alone differs for each c below 256.
    const auto c = static_cast<unsigned>((i % w) * 7 + (i / w) * 3) % colours;
    img.pixels[3 * i] = static_cast<uint8_t>(250 - c * 9);
    img.pixels[3 * i + 1] = static_cast<uint8_t>(c * 5 + 7);
    img.pixels[3 * i + 2] = static_cast<uint8_t>(c * 13 + 30);
  }
  return img;
}

// Names, sizes and depths are the same for each seed, so record i of one archive can replace
// record i of another.
gen::GenArchive editorArchive(uint32_t seed) {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("MANY8", 31, 9, 8, 256, seed));  // 8-bit, more than 16 colours
  a.images.push_back(
      gen::drawnImage("FEW8", 21, 7, 8, 16, seed + 1));  // 8-bit, 16 colours or fewer
  a.images.push_back(gen::drawnImage("MANY24", 40, 30, 24, 0, seed + 2));  // more than 256 colours
  a.images.push_back(fewColours24("SOME24", 17, 6, 40));
  a.images.push_back(fewColours24("FEW24", 13, 5, 11));
  // fewColours24 takes no seed, so without this step images 3 and 4 would be equal in both
  // archives, and the picture check would pass even if nothing had been written.
  if (seed != 1) {  // the archive replaced into holds other pictures
    for (size_t i = 3; i < 5; ++i)
      a.images[i] =
          gen::drawnImage(a.images[i].name, a.images[i].xSize, a.images[i].ySize, 24, 0, seed);
  }
  return a;
}

TEST(PcxEditorFiles, EachToolsFileReplacesToThePictureItWasGiven) {
  const std::vector<Recipe> list = recipes();
  if (list.empty()) GTEST_SKIP() << "no image tools installed";
  ConverterRig source(editorArchive(1), Format::Pcx);
  TempDir dir;
  for (const Recipe& recipe : list) {
    // A fresh target for each recipe, so that a picture put there by an earlier recipe cannot hide
    // a failure of this one.
    ConverterRig target(editorArchive(50), Format::Pcx);
    for (int i = 0; i < source.catalog().mainHdr.numRecs; ++i) {
      const Picture want = pictureOf(source, i);
      if (recipe.forcesPalette && colourCount(want) > 256) continue;  // it would quantise
      const std::string ppm = dir.file("in.ppm"), pcx = dir.file("out.pcx");
      writeFileBytes(ppm, ppmBytes(want));
      ASSERT_TRUE(recipe.make(ppm, pcx));
      const std::string what = recipe.name + ", " + source.name(i);
      // Taken anew for each image, since the records before it may already have been replaced and
      // the archive no longer equals its original.
      const Bytes before = target.bytes();
      const std::string text = target.replace(i, readFileBytes(pcx));
      // The depth is the only mismatch here, as the file has the size of the record; the refusal
      // must leave the archive byte for byte as it was.
      if (recipe.trueColour && target.rec(i).bitsPerPixel == 8) {
        EXPECT_EQ(text, "NOT replaced: " + source.name(i) + " - img/FILE.pcx must be " +
                            std::to_string(want.width) + "*" + std::to_string(want.height) +
                            " 8-bit (it is " + std::to_string(want.width) + "*" +
                            std::to_string(want.height) +
                            ", 3 planes of 8 bits); save it indexed with the image's palette, or "
                            "replace with -k")
            << what;
        EXPECT_EQ(target.bytes(), before) << what;
        continue;
      }
      EXPECT_EQ(text, "Replaced: " + source.name(i) + " with img/FILE.pcx") << what;
      // Pictures are compared rather than stored bytes, because a tool may order the palette its
      // own way and so change the indices.
      EXPECT_TRUE(samePicture(pictureOf(target, i), want)) << what;
    }
  }
}

TEST(PcxEditorFiles, TwoColourFilesAreRefusedAskingForEightBit) {
  const std::string ppmtopcx = findProgram("ppmtopcx");
  if (ppmtopcx.empty()) GTEST_SKIP() << "netpbm is not installed";
  gen::GenImage img = gen::drawnImage("TWO", 12, 4, 8, 256, 1);
  // Two indices remain: of the 48 pixels, the 10 at multiples of 5 get 3 and the others 7. With so
  // few colours ppmtopcx writes 1 bit per pixel, the layout under test.
  for (size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<uint8_t>(i % 5 == 0 ? 3 : 7);
  ConverterRig fx(archiveOf({img}), Format::Pcx);
  TempDir dir;
  writeFileBytes(dir.file("in.ppm"), ppmBytes(pictureOf(fx, 0)));
  ASSERT_TRUE(toStdout(ppmtopcx, {dir.file("in.ppm")}, dir.file("out.pcx")));
  EXPECT_EQ(fx.replace(0, readFileBytes(dir.file("out.pcx"))),
            "NOT replaced: TWO - img/FILE.pcx is 1-bit, whose colours viewers disagree on: save it "
            "as an 8-bit file");
  EXPECT_EQ(fx.bytes(), fx.original());
}

// Re-saves a PCX file with a peer's defaults.
struct Peer {
  std::string name;
  std::function<void(const std::string& in, const std::string& out)> resave;
};

// `workDir` must exist for as long as the peers are used, since the netpbm one keeps its
// intermediate file there.
std::vector<Peer> peers(const std::string& workDir) {
  const std::string convert = imageMagickConvert(), gm = graphicsMagick(),
                    pcxtoppm = findProgram("pcxtoppm"), ppmtopcx = findProgram("ppmtopcx"),
                    python = pythonWithPillow();
  std::vector<Peer> list;
  if (!convert.empty()) {
    list.push_back({"ImageMagick", [=](const std::string& in, const std::string& out) {
                      EXPECT_TRUE(runsOk(convert, {in, out}));
                    }});
  }
  if (!gm.empty()) {
    list.push_back({"GraphicsMagick", [=](const std::string& in, const std::string& out) {
                      EXPECT_TRUE(runsOk(gm, {"convert", in, out}));
                    }});
  }
  if (!python.empty()) {
    list.push_back({"Pillow", [=](const std::string& in, const std::string& out) {
                      EXPECT_TRUE(runPillow(python, kPillowSave, {in, out}));
                    }});
  }
  // Both programs are needed, because netpbm goes from PCX to PCX through a PPM. The PPM has no
  // palette, so ppmtopcx builds a new one from the colours.
  if (!pcxtoppm.empty() && !ppmtopcx.empty()) {
    list.push_back({"netpbm", [=](const std::string& in, const std::string& out) {
                      const std::string ppm = workDir + "/peer.ppm";
                      toStdout(pcxtoppm, {in}, ppm);
                      toStdout(ppmtopcx, {ppm}, out);
                    }});
  }
  return list;
}

TEST(PcxEditorFiles, OutputResavedByEachPeerComesBackAsThePicture) {
  TempDir dir;
  const std::vector<Peer> list = peers(dir.path());
  if (list.empty()) GTEST_SKIP() << "no image tools installed";
  gen::GenArchive archive = editorArchive(1);
  archive.images.push_back(gen::drawnImage("ODD24", 7, 5, 24, 0, 9));
  // The source has to be built before the loop below redraws the archive: it holds the wanted
  // pictures, and the targets start from the redrawn ones of equal name, size and depth.
  ConverterRig source(archive, Format::Pcx);
  for (gen::GenImage& img : archive.images) {
    img = gen::drawnImage(img.name, img.xSize, img.ySize, img.bitsPerPixel, img.palEntries, 77);
  }
  for (const Peer& peer : list) {
    ConverterRig target(archive, Format::Pcx);
    for (int i = 0; i < source.catalog().mainHdr.numRecs; ++i) {
      const std::string ours = dir.file("ours.pcx"), theirs = dir.file("theirs.pcx");
      writeFileBytes(ours, source.output(i));
      peer.resave(ours, theirs);
      const std::string what = peer.name + ", " + source.name(i);
      // There is no refusal branch here: an 8-bit image's file must still be indexed after the
      // peer's default save, or this text differs.
      EXPECT_EQ(target.replace(i, readFileBytes(theirs)),
                "Replaced: " + source.name(i) + " with img/FILE.pcx")
          << what;
      EXPECT_TRUE(samePicture(pictureOf(target, i), pictureOf(source, i))) << what;
    }
  }
}

}  // namespace
}  // namespace tessix::test
