// PCX files against real decoders and encoders: what tessix writes opens in
// netpbm and Pillow with the archive's pixels, and what netpbm and Pillow
// write replaces the image with the pixels they were given.
#include <gtest/gtest.h>

#include "pcx_file_builder.h"
#include "pcx_tools.h"

namespace tessix::test {
namespace {

// Passes PCX files between the archive converter and two outside programs, in both directions. For
// decoding, each image of decoderArchive is output, converted to PPM by the outside program and
// compared with pictureOf. For encoding, one rig supplies the pictures, the program turns them
// into PCX, and a second rig of the same layout but other pictures is replaced with them. A test
// skips itself when its program is not installed, so a passing run may have checked nothing.
const char* const kPillowToPpm =
    "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert('RGB').save(sys.argv[2], "
    "'PPM')\n";

// Odd widths such as 13, 7, 3 and 1 need a pad byte on each line and even ones such as 320 and 2
// do not, so both kinds are covered at 8 and at 24 bits.
gen::GenArchive decoderArchive() {
  gen::GenArchive a;
  a.images.push_back(gen::drawnImage("SKYLINE", 320, 200, 8, 256, 3));
  a.images.push_back(gen::drawnImage("WHEEL", 13, 9, 8, 16, 11));
  a.images.push_back(gen::drawnImage("ODD8", 7, 5, 8, 256, 12));
  a.images.push_back(gen::drawnImage("ONE8", 1, 4, 8, 256, 13));
  a.images.push_back(gen::drawnImage("DASH", 160, 120, 24, 0, 7));
  a.images.push_back(gen::drawnImage("MIRROR", 7, 5, 24, 0, 17));
  a.images.push_back(gen::drawnImage("TWO24", 2, 3, 24, 0, 18));
  a.images.push_back(gen::drawnImage("THREE24", 3, 2, 24, 0, 19));
  a.images.push_back(gen::drawnImage("ONE24", 1, 3, 24, 0, 20));
  gen::GenImage flat = gen::drawnImage("FLAT", 200, 3, 8, 256, 21);  // long runs, high bytes
  // The first 300 of the 600 pixels fill the bottom row and half of the middle one. A PCX run
  // counts to 63 at most, so a row of 200 equal bytes must be split, for example into 63 + 63 + 63
  // + 11.
  for (size_t i = 0; i < flat.pixels.size(); ++i)
    flat.pixels[i] = static_cast<uint8_t>(i < 300 ? 0xF7 : 0x11);
  a.images.push_back(flat);
  return a;
}

// Pillow 9.4 shifts the planes of three-plane files of width 1 and 3 by
// their pad byte; netpbm reads those files right, so for them it decides.
bool pillowMisreads(const RecHdr& rec) {
  // Of the archive above this leaves out THREE24 and ONE24. MIRROR, 7 pixels wide, also has padded
  // planes and is still checked with Pillow.
  return rec.bitsPerPixel == 24 && (rec.xSize == 1 || rec.xSize == 3);
}

TEST(PcxDecoders, NetpbmReadsEveryFileTessixWrites) {
  const std::string pcxtoppm = findProgram("pcxtoppm");
  if (pcxtoppm.empty()) GTEST_SKIP() << "netpbm is not installed";
  ConverterRig fx(decoderArchive(), Format::Pcx);
  TempDir dir;
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    const std::string pcx = dir.file(fx.name(i) + ".pcx"), ppm = dir.file(fx.name(i) + ".ppm");
    writeFileBytes(pcx, fx.output(i));
    ProgramRun run;
    run.args = {pcx};
    // Given only an input path, pcxtoppm writes the PPM to its standard output, which is why the
    // picture is read from r.out.
    const ProgramResult r = runProgram(pcxtoppm, run);
    ASSERT_EQ(r.exitStatus, 0) << fx.name(i) << ": " << r.err;
    EXPECT_TRUE(samePicture(readPpm(Bytes(r.out.begin(), r.out.end())), pictureOf(fx, i)))
        << fx.name(i);
  }
}

TEST(PcxDecoders, PillowReadsTheFilesTessixWrites) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  ConverterRig fx(decoderArchive(), Format::Pcx);
  TempDir dir;
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    if (pillowMisreads(fx.rec(i))) continue;
    const std::string pcx = dir.file(fx.name(i) + ".pcx"), ppm = dir.file(fx.name(i) + ".ppm");
    writeFileBytes(pcx, fx.output(i));
    // The script converts to RGB before saving, so palette images and 24-bit ones can be compared
    // in the same form.
    ASSERT_TRUE(runPillow(python, kPillowToPpm, {pcx, ppm}));
    EXPECT_TRUE(samePicture(readPpm(readFileBytes(ppm)), pictureOf(fx, i))) << fx.name(i);
  }
}

// Pillow writes an indexed picture with the palette and indices it is given,
// so the archive must get exactly those bytes back.
TEST(PcxEncoders, PillowFilesReplaceToTheExactBytes) {
  const std::string python = pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const char* const script =
      "import sys\nfrom PIL import Image\n"
      "mode, w, h, raw, pal, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], "
      "sys.argv[5], sys.argv[6]\n"
      "im = Image.frombytes(mode, (w, h), open(raw, 'rb').read())\n"
      "if mode == 'P': im.putpalette(open(pal, 'rb').read())\n"
      "im.save(out, 'PCX')\n";
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("EIGHT", 13, 9, 8, 256, 3));
  archive.images.push_back(gen::drawnImage("SIXTEEN", 6, 4, 8, 16, 4));
  archive.images.push_back(gen::drawnImage("RGB", 9, 5, 24, 0, 5));
  archive.images.push_back(gen::drawnImage("RGBEVEN", 64, 3, 24, 0, 6));
  ConverterRig fx(archive, Format::Pcx);       // the pictures the files will hold
  // Name, size, depth and palette count stay the same and only the seed changes. The two archives
  // thus share one layout, which the whole-archive comparison at the end depends on.
  for (gen::GenImage& img : archive.images) {  // the archive they replace: other pictures
    img = gen::drawnImage(img.name, img.xSize, img.ySize, img.bitsPerPixel, img.palEntries, 99);
  }
  ConverterRig target(archive, Format::Pcx);
  TempDir dir;
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    const bool eightBit = fx.rec(i).bitsPerPixel == 8;
    Picture want = pictureOf(fx, i);
    Bytes raw, pal(768, 0);
    if (eightBit) {
      const Bytes pix = fx.pixels(i), p = fx.palette(i);
      // The archive keeps the bottom row first and Image.frombytes expects the top row first, so
      // the rows are copied in reverse.
      for (size_t y = fx.rec(i).ySize; y-- > 0;) {
        raw.insert(raw.end(), pix.begin() + static_cast<ptrdiff_t>(y * fx.rec(i).xSize),
                   pix.begin() + static_cast<ptrdiff_t>((y + 1) * fx.rec(i).xSize));
      }
      // Archive entries are 4 bytes and Pillow's are 3, so the fourth byte is dropped. For
      // SIXTEEN, entries 16 to 255 stay zero, and the replace must not write them into the
      // archive.
      for (size_t e = 0; e < fx.rec(i).palEntries; ++e)
        std::copy_n(p.begin() + static_cast<ptrdiff_t>(4 * e), 3,
                    pal.begin() + static_cast<ptrdiff_t>(3 * e));
    } else {
      // The picture's RGB bytes go to Image.frombytes as they are, with no reordering.
      raw = want.rgb;
    }
    const std::string rawPath = dir.file("raw"), palPath = dir.file("pal"),
                      pcx = dir.file(fx.name(i) + ".pcx");
    writeFileBytes(rawPath, raw);
    writeFileBytes(palPath, pal);
    ASSERT_TRUE(runPillow(python, script,
                          {eightBit ? "P" : "RGB", std::to_string(fx.rec(i).xSize),
                           std::to_string(fx.rec(i).ySize), rawPath, palPath, pcx}));
    EXPECT_EQ(target.replace(i, readFileBytes(pcx)),
              "Replaced: " + fx.name(i) + " with img/FILE.pcx");
  }
  // Once every image is replaced the target must equal the source archive in full, which covers
  // palettes, pixels and all the bytes between them.
  EXPECT_EQ(target.bytes(), fx.original());
}

// netpbm picks its own palette order, so an 8-bit replace is checked by the
// colours each pixel shows; 24-bit bytes are exact.
TEST(PcxEncoders, NetpbmFilesReplaceToThePicture) {
  const std::string ppmtopcx = findProgram("ppmtopcx");
  if (ppmtopcx.empty()) GTEST_SKIP() << "netpbm is not installed";
  gen::GenArchive archive;
  archive.images.push_back(gen::drawnImage("EIGHT", 13, 9, 8, 256, 3));
  archive.images.push_back(gen::drawnImage("EVEN8", 40, 6, 8, 256, 4));
  archive.images.push_back(gen::drawnImage("RGB", 9, 5, 24, 0, 5));
  archive.images.push_back(gen::drawnImage("RGB1", 1, 2, 24, 0, 6));
  ConverterRig fx(archive, Format::Pcx);
  // Other pictures in the same layout, so a replace that did nothing would fail the comparison
  // below.
  for (gen::GenImage& img : archive.images) {
    img = gen::drawnImage(img.name, img.xSize, img.ySize, img.bitsPerPixel, img.palEntries, 98);
  }
  ConverterRig target(archive, Format::Pcx);
  TempDir dir;
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    const bool eightBit = fx.rec(i).bitsPerPixel == 8;
    const Picture want = pictureOf(fx, i);
    const std::string ppm = dir.file(fx.name(i) + ".ppm"), pcx = dir.file(fx.name(i) + ".pcx");
    writeFileBytes(ppm, ppmBytes(want));
    ProgramRun run;
    // The depth has to be forced: ppmtopcx otherwise chooses it by counting colours, and RGB, with
    // only 45 pixels, would come out as an indexed file.
    run.args = {eightBit ? "-8bit" : "-24bit", ppm};
    const ProgramResult r = runProgram(ppmtopcx, run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(target.replace(i, Bytes(r.out.begin(), r.out.end())),
              "Replaced: " + fx.name(i) + " with img/FILE.pcx");
    // The comparison is by colour, since the indices and palette entries may be ordered
    // differently from those in fx.
    EXPECT_TRUE(samePicture(pictureOf(target, i), want)) << fx.name(i);
    if (!eightBit) {
      EXPECT_EQ(target.pixels(i), fx.pixels(i)) << fx.name(i);
    }
  }
  // Nothing outside the images' data areas moved.
  for (int i = 0; i < fx.catalog().mainHdr.numRecs; ++i) {
    // Both archives have the same layout, so offsets taken from target serve for the original as
    // well. An image's data area is its palette, 4 bytes per entry, followed by its pixels.
    const size_t from = target.palOff(i),
                 to = from + target.rec(i).palEntries * 4u + target.pixels(i).size();
    Bytes a = target.bytes(), b = fx.original();
    // The other images' areas are zeroed in both copies because their palettes may rightly differ.
    // What is left to compare is the bytes that belong to no image's palette or pixels.
    for (int j = 0; j < fx.catalog().mainHdr.numRecs; ++j) {
      if (j == i) continue;
      const size_t f = target.palOff(j),
                   t = f + target.rec(j).palEntries * 4u + target.pixels(j).size();
      std::fill(a.begin() + static_cast<ptrdiff_t>(f), a.begin() + static_cast<ptrdiff_t>(t), 0);
      std::fill(b.begin() + static_cast<ptrdiff_t>(f), b.begin() + static_cast<ptrdiff_t>(t), 0);
    }
    EXPECT_TRUE(sameOutside(a, b, from, to));
  }
}

}  // namespace
}  // namespace tessix::test
