// make_corpus: writes the fuzz targets' seed corpora, made with the
// project's archive generator, into OUTDIR/<target>/<seed>:
//   fuzz_make_corpus fuzz/corpus
// The seeds are small valid archives of every depth and the damaged layouts
// that the reader and the converters must survive; the BMP and PCX files
// tessix writes for the replace rig's images, and damaged and editor-style
// variants of them; encoded lines for the PCX decoder; and undo journals
// for the replace rig's archive.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/crc32.h"
#include "gen/archive_builder.h"
#include "journal/area_sums.h"
#include "journal/journal_writer.h"
#include "pcx/pcx_codec.h"
#include "support/held_lock.h"
#include "support/memory_stream.h"
#include "support/replace_rig.h"

using tessix::gen::buildArchive;
using tessix::gen::drawnImage;
using tessix::gen::GenArchive;
using tessix::gen::GenImage;

namespace {

using Seed = std::pair<std::string, std::vector<uint8_t>>;

GenImage named(const std::string& name, uint32_t seed = 1) {
  return drawnImage(name, 3, 2, 8, 4, seed);
}

std::vector<Seed> archiveSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](const std::string& name, const GenArchive& a) {
    seeds.emplace_back(name, buildArchive(a));
  };

  add("empty", GenArchive{});
  add("8bit-13x9-pal16", tessix::gen::archiveOf({drawnImage("WHEEL", 13, 9, 8, 16, 11)}));
  add("8bit-16x8-pal256", tessix::gen::archiveOf({drawnImage("SKYLINE", 16, 8, 8, 256, 3)}));
  add("8bit-5x3-nopal", tessix::gen::archiveOf({drawnImage("BARE", 5, 3, 8, 0, 2)}));
  add("4bit-8x4-pal16", tessix::gen::archiveOf({drawnImage("LOGO", 8, 4, 4, 16, 5)}));
  add("4bit-7x3-pal16", tessix::gen::archiveOf({drawnImage("ODD", 7, 3, 4, 16, 6)}));
  add("24bit-5x3", tessix::gen::archiveOf({drawnImage("DASH", 5, 3, 24, 0, 7)}));
  add("24bit-8x2", tessix::gen::archiveOf({drawnImage("DASH", 8, 2, 24, 0, 8)}));
  add("24bit-4x2-pal4", tessix::gen::archiveOf({drawnImage("TINTED", 4, 2, 24, 4, 9)}));
  add("1bit-9x2-pal2", tessix::gen::archiveOf({drawnImage("MONO", 9, 2, 1, 2, 10)}));
  add("16bit-3x2", tessix::gen::archiveOf({drawnImage("HIGH", 3, 2, 16, 0, 12)}));
  add("32bit-3x2", tessix::gen::archiveOf({drawnImage("TRUE", 3, 2, 32, 0, 13)}));
  add("mixed",
      tessix::gen::archiveOf(
          {drawnImage("SKYLINE", 16, 8, 8, 256, 3), drawnImage("LOGO", 8, 4, 4, 16, 5),
           drawnImage("DASHBOARD", 6, 4, 24, 0, 7), drawnImage("WHEEL", 13, 9, 8, 16, 11),
           drawnImage("WHEEL", 13, 9, 8, 16, 13), drawnImage("MIRRORLEFT", 7, 5, 24, 0, 17)}));

  // Names that must become safe, short and distinct.
  add("names-unsafe",
      tessix::gen::archiveOf({named("\x1b[2J\x1b]0;x\x07"),
                              named("\x9b"
                                    "31m"),
                              named("../up"), named("a/b\\c:d*e?"), named("\"<>|"), named("")}));
  add("names-collide",
      tessix::gen::archiveOf({named("ABCDEFGHX"), named("ABCDEFGHY"), named("A"), named("A"),
                              named("A1"), named("car"), named("CAR")}));
  {
    std::vector<GenImage> sky;
    for (uint32_t i = 0; i < 12; ++i) sky.push_back(named("SKY", i));
    add("names-eleven-repeats", tessix::gen::archiveOf(sky));
  }
  {
    GenImage full = named("TWELVECHARSX");
    add("names-twelve-bytes", tessix::gen::archiveOf({full, named("TWELVECHARSY")}));
  }

  // Counts at and past the catalog's room.
  {
    std::vector<GenImage> many;
    for (uint32_t i = 0; i < 25; ++i) many.push_back(named("IMG" + std::to_string(i), i));
    add("numrecs-25", tessix::gen::archiveOf(many));
    many.push_back(named("ONEMORE"));
    add("numrecs-26", tessix::gen::archiveOf(many));
  }
  {
    GenArchive a = tessix::gen::archiveOf({named("ONE")});
    a.numRecs = 65535;
    add("numrecs-65535", a);
  }

  // Damaged layouts.
  {
    std::vector<uint8_t> bytes = buildArchive(tessix::gen::archiveOf({named("A"), named("B")}));
    bytes.resize(6 + 24 + 10);
    seeds.emplace_back("short-directory", bytes);
    bytes = buildArchive(tessix::gen::archiveOf({named("A"), named("B")}));
    bytes.resize(6 + 48 + 8);
    seeds.emplace_back("short-record-header", bytes);
    seeds.emplace_back("short-main-header", std::vector<uint8_t>{1, 0, 0});
  }
  {
    GenImage zero = named("ZERO");
    zero.recLen = 0;
    add("reclen-zero", tessix::gen::archiveOf({zero, named("NEXT")}));
    GenImage wrap = drawnImage("WRAP", 4, 4, 8, 4, 3);
    wrap.recLen = 0xFFFFFFF0U;
    add("reclen-wraps-back", tessix::gen::archiveOf({wrap, named("NEXT"), named("THIRD")}));
    GenImage big = named("BIG");
    big.recLen = 0x7FFFFFFFU;
    add("reclen-past-end", tessix::gen::archiveOf({big, named("NEXT")}));
    GenImage shortRec = drawnImage("SHORTREC", 8, 8, 8, 16, 4);
    shortRec.recLen = 40;
    add("reclen-smaller-than-data", tessix::gen::archiveOf({shortRec, named("NEXT")}));
  }
  {
    GenImage stored = drawnImage("STORED", 6, 3, 8, 8, 4);
    stored.storedDataOff = 12345;
    add("stored-dataoff-differs", tessix::gen::archiveOf({stored}));
  }
  {
    GenImage huge = named("HUGE24");
    huge.xSize = 65535;
    huge.ySize = 65535;
    huge.bitsPerPixel = 24;
    huge.lineLen = 0;
    GenImage huge32 = huge;
    huge32.name = "HUGE32";
    huge32.bitsPerPixel = 32;
    add("claims-65535x65535", tessix::gen::archiveOf({huge, huge32}));
    GenImage pal = drawnImage("PAL65535", 4, 4, 8, 4, 6);
    pal.palEntries = 65535;
    add("palentries-65535", tessix::gen::archiveOf({pal}));
    GenImage pal257 = drawnImage("PAL257", 4, 4, 8, 257, 6);
    add("palentries-257", tessix::gen::archiveOf({pal257}));
  }
  {
    GenImage zeroLine = drawnImage("ZEROLINE", 6, 4, 8, 4, 7);
    zeroLine.lineLen = 0;
    GenImage longLine = drawnImage("LONGLINE", 6, 4, 8, 4, 8);
    longLine.lineLen = 9;
    GenImage wide = drawnImage("WIDE24", 400, 1, 24, 0, 9);
    add("linelen-odd", tessix::gen::archiveOf({zeroLine, longLine, wide}));
  }
  {
    GenImage zeroSize = named("EMPTY");
    zeroSize.xSize = 0;
    zeroSize.ySize = 0;
    zeroSize.pixels.clear();
    GenImage depth7 = drawnImage("DEPTH7", 4, 2, 8, 4, 3);
    depth7.bitsPerPixel = 7;
    GenImage trailer = drawnImage("TRAILER", 4, 2, 8, 4, 3);
    trailer.trailer = {0xDE, 0xAD, 0xBE, 0xEF};
    add("odd-images", tessix::gen::archiveOf({zeroSize, depth7, trailer}));
  }
  return seeds;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

using AddSeed = std::function<void(const std::string& name, std::vector<uint8_t> file)>;
using Variants = std::function<void(const std::vector<uint8_t>& f, const AddSeed& add)>;

// Seeds for each image of the replace rig that tessix writes at least
// minSize bytes for: variants(f, add) adds files made from the written file
// f, each named after its image and led by the image's index byte, and
// once more with that byte's top bit set.
std::vector<Seed> rigFileSeeds(tessix::Format format, size_t minSize, const Variants& variants) {
  std::vector<Seed> seeds;
  const int count = tessix::fuzz::rigCatalog().mainHdr.numRecs;
  for (int index = 0; index < count; ++index) {
    const auto written = tessix::fuzz::rigOutput(format, index);
    if (!written || written->size() < minSize) continue;
    const std::string stem = "image" + std::to_string(index);
    variants(*written, [&](const std::string& name, std::vector<uint8_t> file) {
      // The same file again with the index byte's top bit set: replaced by
      // colour (-k).
      std::vector<uint8_t> kept = file;
      kept.insert(kept.begin(), static_cast<uint8_t>(index | 0x80));
      file.insert(file.begin(), static_cast<uint8_t>(index));
      seeds.emplace_back(stem + "-" + name, std::move(file));
      seeds.emplace_back(stem + "-" + name + "-k", std::move(kept));
    });
  }
  return seeds;
}

// BMP files for each image of the replace rig: as tessix writes them, and
// as editors and damaged copies have them.
std::vector<Seed> bmpSeeds() {
  const auto variants = [](const std::vector<uint8_t>& f, const AddSeed& add) {
    add("as-written", f);
    std::vector<uint8_t> v = f;
    put32(v, 46, 0);  // biClrUsed 0: the full table for the depth
    add("clrused-0", v);
    v = f;
    put32(v, 46, 0xFFFFFFFFU);
    add("clrused-huge", v);
    v = f;
    put32(v, 22, static_cast<uint32_t>(-static_cast<int32_t>(f[22] | uint32_t{f[23]} << 8)));
    add("top-down", v);
    v = f;
    put32(v, 30, 1);
    add("compressed", v);
    v = f;
    put32(v, 14, 12);
    add("os2-header", v);
    v = f;
    v[0] = 'X';
    add("not-bm", v);
    // A 124-byte information header: 84 more bytes before the table.
    v = f;
    v.insert(v.begin() + 54, 84, 0);
    put32(v, 14, 124);
    put32(v, 10, (f[10] | uint32_t{f[11]} << 8 | uint32_t{f[12]} << 16) + 84U);
    add("v5-header", v);
    for (const size_t cut : {size_t{20}, size_t{54}, size_t{60}, f.size() - 1}) {
      if (cut < f.size())
        add("cut-" + std::to_string(cut),
            std::vector<uint8_t>(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
  };
  return rigFileSeeds(tessix::Format::Bmp, 0, variants);
}

// PCX files for each 8 and 24-bit image of the replace rig.
std::vector<Seed> pcxSeeds() {
  const auto variants = [](const std::vector<uint8_t>& f, const AddSeed& add) {
    add("as-written", f);
    std::vector<uint8_t> v = f;
    v[66] = static_cast<uint8_t>(v[66] + 2);  // longer lines than the picture
    add("bytesperline-plus-2", v);
    v = f;
    v[66] = static_cast<uint8_t>(v[66] - 1);
    add("bytesperline-minus-1", v);
    v = f;
    v[65] = static_cast<uint8_t>(v[65] == 1 ? 3 : 1);
    add("other-planes", v);
    // The indexed layouts editors write: 4 bits in one plane, 1 bit in four.
    v = f;
    v[3] = 4;
    v[65] = 1;
    add("four-bit-plane", v);
    v = f;
    v[3] = 1;
    v[65] = 4;
    add("one-bit-four-planes", v);
    v = f;
    v[3] = 1;
    v[65] = 1;
    add("one-bit-plane", v);
    v = f;
    v[8] = static_cast<uint8_t>(v[8] + 1);
    add("wider", v);
    if (f.size() > 128 + 769) add("no-palette", std::vector<uint8_t>(f.begin(), f.end() - 769));
    if (f[65] == 1 && f.size() > 128 + 769) {
      // Palette files cut by a byte, and short of codes before the block.
      add("palette-cut-1", std::vector<uint8_t>(f.begin(), f.end() - 1));
      v = f;
      const auto dataEnd = v.end() - 769;
      v.erase(dataEnd - (dataEnd - v.begin() - 128) / 3, dataEnd);
      add("codes-short-of-palette", v);
    }
    add("data-cut",
        std::vector<uint8_t>(f.begin(),
                             f.begin() + 128 + static_cast<std::ptrdiff_t>((f.size() - 128) / 3)));
    add("header-only", std::vector<uint8_t>(f.begin(), f.begin() + 128));
  };
  return rigFileSeeds(tessix::Format::Pcx, 128, variants);
}

// PNG files for each image of the replace rig: as tessix writes them, and
// as damaged copies have them (the CRC of the header, of the last chunk
// before IEND; cut short).
#if TESSIX_HAVE_PNG
std::vector<Seed> pngSeeds() {
  const auto variants = [](const std::vector<uint8_t>& f, const AddSeed& add) {
    add("as-written", f);
    std::vector<uint8_t> v = f;
    v[29] ^= 0x01;  // IHDR's CRC
    add("header-crc", v);
    v = f;
    v[f.size() - 13] ^= 0x01;  // the CRC in front of IEND
    add("last-crc", v);
    add("no-iend", std::vector<uint8_t>(f.begin(), f.end() - 12));
    add("cut-half",
        std::vector<uint8_t>(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2)));
    add("signature-only", std::vector<uint8_t>(f.begin(), f.begin() + 8));
  };
  return rigFileSeeds(tessix::Format::Png, 40, variants);
}
#endif

// Encoded lines: the format's own examples and the rows of drawn pictures
// encoded by tessix, each led by the line length, block size and line-count
// bytes of the decoder target.
std::vector<Seed> pcxLineSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](const std::string& name, size_t len, uint8_t block, uint8_t lines,
                 std::vector<uint8_t> codes) {
    codes.insert(codes.begin(),
                 {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), block, lines});
    seeds.emplace_back(name, std::move(codes));
  };
  add("single", 1, 255, 0, {0x05});
  add("run-code-single", 1, 255, 0, {0xC1, 0xC8});
  add("zero-count-run", 1, 255, 0, {0xC0, 0x33, 0x05});
  add("run-past-line", 4, 255, 1, {0xC6, 0x11, 0x22});
  add("stream-ends-early", 66, 255, 0, {0xC2, 0x44});
  add("run-code-last", 8, 3, 2, {0x01, 0x02, 0xC5});
  add("max-runs", 127, 7, 1, {0xFF, 0x07, 0xFF, 0x07, 0x07});
  const tessix::gen::GenImage img = tessix::gen::drawnImage("ROWS", 64, 4, 8, 256, 3);
  for (const size_t len : {size_t{7}, size_t{64}, size_t{256}}) {
    std::vector<uint8_t> line(len);
    for (size_t i = 0; i < len; ++i) line[i] = img.pixels[i % img.pixels.size()];
    std::vector<uint8_t> codes(tessix::pcxEncodedMax(len));
    codes.resize(tessix::pcxEncodeLine(line, codes));
    std::vector<uint8_t> twice = codes;
    twice.insert(twice.end(), codes.begin(), codes.end());
    add("drawn-" + std::to_string(len), len, static_cast<uint8_t>(len % 61), 1, twice);
  }
  return seeds;
}

// Key scripts for the menu: an options byte (1 replace, 2 PCX, 4 empty
// image directory), then the keys.
std::vector<Seed> menuSeeds() {
  std::vector<Seed> seeds;
  const std::pair<const char*, const char*> scripts[] = {
      {"esc", "\x1b"},
      {"one-image", "a\x1b"},
      {"all-yes", "1y"},
      {"all-always", "1a"},
      {"all-quit", "1q"},
      {"all-no-then-yes", "1nyy"},
      {"upper-letter", "Bn\x1b"},
      {"upper-yes", "cY\x1b"},
      {"switch-mode", "2a2b\x1b"},
      {"switch-format", "3a3b\x1b"},
      {"pcx-4bit", "3f\x1b"},
      {"damaged-record", "jy2j\x1b"},
      {"past-last-letter", "lz\x1b"},
      {"end-of-input", "a"},
  };
  for (const uint8_t options :
       {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{6}}) {
    for (const auto& [name, keys] : scripts) {
      std::vector<uint8_t> seed{options};
      for (const char* k = keys; *k != 0; ++k) seed.push_back(static_cast<uint8_t>(*k));
      seeds.emplace_back(std::string(name) + "-" + std::to_string(options), seed);
    }
  }
  return seeds;
}

// Journals for the replace rig's archive: of a finished run, a cut one, a
// taking back, one that left an image as it found it, one a taking back
// left images in, and cut at a few bytes. Each image record's new sums are
// those of other bytes than the old ones, so that recovery has rows to tell
// apart.
std::vector<Seed> journalSeeds() {
  using namespace tessix;
  const BfaCatalog& catalog = tessix::fuzz::rigCatalog();
  const std::vector<uint8_t>& archive = tessix::fuzz::rigArchive();
  auto journal = [&](const std::vector<int>& images, size_t done, bool complete, bool takeBack,
                     uint32_t notRestored = 0, uint32_t refused = 0) {
    MemoryStream stream;
    const tessix::test::HeldLock lock;
    JournalWriter w(stream, lock);
    w.writeHeader({1700000000, archive.size()});
    MemoryStream bytes(archive);
    std::vector<uint16_t> replaced;
    for (size_t k = 0; k < images.size(); ++k) {
      const auto i = static_cast<uint16_t>(images[k]);
      const RecHdr& rec = catalog.recHdr[i];
      const uint32_t rowLen = storedRowBytes(rec);
      const ImageArea area = imageArea(catalog, i);
      // The new bytes: the old ones with every byte inverted.
      std::vector<uint8_t> fresh(archive.begin() + static_cast<int64_t>(area.palOff),
                                 archive.begin() + static_cast<int64_t>(area.end()));
      for (uint8_t& b : fresh) b ^= 0xFF;
      AreaSummer sums({area.palLen, rowLen, rec.ySize});
      sums.add(fresh);
      w.beginImage({i, catalog.bfaHdr[i].name, area.palOff, area.end() - area.palOff,
                    static_cast<uint32_t>(area.palLen), rowLen, rec.ySize},
                   sums.sums());
      w.copyOldBytes(bytes);
      w.endImage();
      if (k < done) {
        w.writeDone(i, crc32Of(fresh));
        replaced.push_back(i);
      }
    }
    if (complete) {
      JournalMark mark;
      mark.runComplete = true;
      mark.imageRecords = static_cast<uint32_t>(images.size());
      mark.notRestored = notRestored;
      mark.refused = refused;
      w.writeMark(mark);
    }
    if (takeBack) w.writeTakingBack(replaced);
    return stream.bytes();
  };
  std::vector<Seed> seeds;
  seeds.emplace_back("finished", journal({0, 3, 5}, 3, true, false));
  seeds.emplace_back("cut-before-done", journal({0, 3, 5}, 2, false, false));
  seeds.emplace_back("replaced-twice", journal({3, 3}, 2, true, false));
  seeds.emplace_back("taking-back", journal({0, 5}, 2, true, true));
  seeds.emplace_back("left-as-found", journal({0, 3}, 1, true, false, 1u << 3));
  seeds.emplace_back("refused-kept", journal({0, 3, 5}, 3, true, false, 0, 1u << 5));
  seeds.emplace_back("header-only", journal({}, 0, false, false));
  const std::vector<uint8_t> whole = journal({1, 4}, 1, false, false);
  seeds.emplace_back("cut-in-old-bytes", std::vector<uint8_t>(whole.begin(), whole.end() - 20));
  seeds.emplace_back("cut-in-header", std::vector<uint8_t>(whole.begin(), whole.begin() + 20));
  seeds.emplace_back("cut-in-marks", std::vector<uint8_t>(whole.begin(), whole.begin() + 80));
  return seeds;
}

// Palette files of every kind the game palette's reader takes: raw (8-bit
// and 6-bit), ACT, JASC-PAL and GIMP texts, and the BMP, PCX and PNG files
// tessix writes for the replace rig's images.
std::vector<Seed> paletteSeeds() {
  std::vector<Seed> seeds;
  std::vector<uint8_t> raw(768);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 5);
  seeds.emplace_back("raw-8bit", raw);
  std::vector<uint8_t> vga(768);
  for (size_t i = 0; i < vga.size(); ++i) vga[i] = static_cast<uint8_t>(i % 64);
  seeds.emplace_back("raw-6bit", vga);
  std::vector<uint8_t> act = raw;
  act.insert(act.end(), {0, 40, 0xFF, 0xFF});
  seeds.emplace_back("act-40", act);
  const auto text = [&](const std::string& name, const std::string& body) {
    seeds.emplace_back(name, std::vector<uint8_t>(body.begin(), body.end()));
  };
  text("jasc", "JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n255 0 0\r\n0 0 255\r\n");
  text("jasc-bad-line", "JASC-PAL\n0100\n2\n1 2 3\nabc\n");
  text("gpl",
       "GIMP Palette\nName: Game\nColumns: 16\n# comment\n\n  0   0   0\tBlack\n255 0 0 Red\n");
  for (const tessix::Format format :
       {tessix::Format::Bmp, tessix::Format::Pcx, tessix::Format::Png}) {
    const int count = tessix::fuzz::rigCatalog().mainHdr.numRecs;
    for (int index = 0; index < count; ++index) {
      const auto written = tessix::fuzz::rigOutput(format, index);
      if (!written || written->size() > 4096) continue;
      seeds.emplace_back(
          std::string(tessix::imageFormat(format).name) + "-image" + std::to_string(index),
          *written);
    }
  }
  return seeds;
}

bool writeSeed(const std::filesystem::path& dir, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  return tessix::gen::writeFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_corpus OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  bool ok = true;
  for (const auto& [name, bytes] : archiveSeeds()) {
    ok = writeSeed(out / "catalog", name, bytes) && ok;
    // The command-line target takes a format byte first: 0 BMP, 1 PCX.
    for (const uint8_t format : {uint8_t{0}, uint8_t{1}}) {
      std::vector<uint8_t> seed{format};
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      ok = writeSeed(out / "cli", name + (format ? "-pcx" : "-bmp"), seed) && ok;
    }
  }
  for (const auto& [name, bytes] : bmpSeeds())
    ok = writeSeed(out / "bmp_replace", name, bytes) && ok;
  for (const auto& [name, bytes] : pcxSeeds())
    ok = writeSeed(out / "pcx_replace", name, bytes) && ok;
#if TESSIX_HAVE_PNG
  for (const auto& [name, bytes] : pngSeeds())
    ok = writeSeed(out / "png_replace", name, bytes) && ok;
#endif
  for (const auto& [name, bytes] : pcxLineSeeds())
    ok = writeSeed(out / "pcx_line", name, bytes) && ok;
  for (const auto& [name, bytes] : menuSeeds()) ok = writeSeed(out / "menu", name, bytes) && ok;
  // The journal reader's seeds serve the whole run's start and -u as well.
  for (const auto& [name, bytes] : journalSeeds()) {
    ok = writeSeed(out / "journal", name, bytes) && ok;
    ok = writeSeed(out / "undo_run", name, bytes) && ok;
  }
  for (const auto& [name, bytes] : paletteSeeds()) {
    ok = writeSeed(out / "palette_file", name, bytes) && ok;
  }
  if (!ok) std::fprintf(stderr, "fuzz_make_corpus: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
