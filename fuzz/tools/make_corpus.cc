// make_corpus: writes the fuzz targets' seed corpora, made with the
// project's archive generator, into OUTDIR/<target>/<seed>:
//   fuzz_make_corpus fuzz/corpus
// The seeds are small valid archives of every depth and the damaged layouts
// that the reader and the converters must survive.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gen/archive_builder.h"

using tessix::gen::buildArchive;
using tessix::gen::drawnImage;
using tessix::gen::GenArchive;
using tessix::gen::GenImage;

namespace {

using Seed = std::pair<std::string, std::vector<uint8_t>>;

GenArchive withImages(std::vector<GenImage> images) {
  GenArchive a;
  a.images = std::move(images);
  return a;
}

GenImage named(const std::string& name, uint32_t seed = 1) { return drawnImage(name, 3, 2, 8, 4, seed); }

std::vector<Seed> archiveSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](const std::string& name, const GenArchive& a) { seeds.emplace_back(name, buildArchive(a)); };

  add("empty", GenArchive{});
  add("8bit-13x9-pal16", withImages({drawnImage("WHEEL", 13, 9, 8, 16, 11)}));
  add("8bit-16x8-pal256", withImages({drawnImage("SKYLINE", 16, 8, 8, 256, 3)}));
  add("8bit-5x3-nopal", withImages({drawnImage("BARE", 5, 3, 8, 0, 2)}));
  add("4bit-8x4-pal16", withImages({drawnImage("LOGO", 8, 4, 4, 16, 5)}));
  add("4bit-7x3-pal16", withImages({drawnImage("ODD", 7, 3, 4, 16, 6)}));
  add("24bit-5x3", withImages({drawnImage("DASH", 5, 3, 24, 0, 7)}));
  add("24bit-8x2", withImages({drawnImage("DASH", 8, 2, 24, 0, 8)}));
  add("24bit-4x2-pal4", withImages({drawnImage("TINTED", 4, 2, 24, 4, 9)}));
  add("1bit-9x2-pal2", withImages({drawnImage("MONO", 9, 2, 1, 2, 10)}));
  add("16bit-3x2", withImages({drawnImage("HIGH", 3, 2, 16, 0, 12)}));
  add("32bit-3x2", withImages({drawnImage("TRUE", 3, 2, 32, 0, 13)}));
  add("mixed", withImages({drawnImage("SKYLINE", 16, 8, 8, 256, 3), drawnImage("LOGO", 8, 4, 4, 16, 5),
                           drawnImage("DASHBOARD", 6, 4, 24, 0, 7), drawnImage("WHEEL", 13, 9, 8, 16, 11),
                           drawnImage("WHEEL", 13, 9, 8, 16, 13), drawnImage("MIRRORLEFT", 7, 5, 24, 0, 17)}));

  // Names that must become safe, short and distinct.
  add("names-unsafe", withImages({named("\x1b[2J\x1b]0;x\x07"), named("\x9b" "31m"), named("../up"),
                                  named("a/b\\c:d*e?"), named("\"<>|"), named("")}));
  add("names-collide", withImages({named("ABCDEFGHX"), named("ABCDEFGHY"), named("A"), named("A"),
                                   named("A1"), named("car"), named("CAR")}));
  {
    std::vector<GenImage> sky;
    for (uint32_t i = 0; i < 12; ++i) sky.push_back(named("SKY", i));
    add("names-eleven-repeats", withImages(sky));
  }
  {
    GenImage full = named("TWELVECHARSX");
    add("names-twelve-bytes", withImages({full, named("TWELVECHARSY")}));
  }

  // Counts at and past the catalog's room.
  {
    std::vector<GenImage> many;
    for (uint32_t i = 0; i < 25; ++i) many.push_back(named("IMG" + std::to_string(i), i));
    add("numrecs-25", withImages(many));
    many.push_back(named("ONEMORE"));
    add("numrecs-26", withImages(many));
  }
  {
    GenArchive a = withImages({named("ONE")});
    a.numRecs = 65535;
    add("numrecs-65535", a);
  }

  // Damaged layouts.
  {
    std::vector<uint8_t> bytes = buildArchive(withImages({named("A"), named("B")}));
    bytes.resize(6 + 24 + 10);
    seeds.emplace_back("short-directory", bytes);
    bytes = buildArchive(withImages({named("A"), named("B")}));
    bytes.resize(6 + 48 + 8);
    seeds.emplace_back("short-record-header", bytes);
    seeds.emplace_back("short-main-header", std::vector<uint8_t>{1, 0, 0});
  }
  {
    GenImage zero = named("ZERO");
    zero.recLen = 0;
    add("reclen-zero", withImages({zero, named("NEXT")}));
    GenImage wrap = drawnImage("WRAP", 4, 4, 8, 4, 3);
    wrap.recLen = 0xFFFFFFF0U;
    add("reclen-wraps-back", withImages({wrap, named("NEXT"), named("THIRD")}));
    GenImage big = named("BIG");
    big.recLen = 0x7FFFFFFFU;
    add("reclen-past-end", withImages({big, named("NEXT")}));
    GenImage shortRec = drawnImage("SHORTREC", 8, 8, 8, 16, 4);
    shortRec.recLen = 40;
    add("reclen-smaller-than-data", withImages({shortRec, named("NEXT")}));
  }
  {
    GenImage stored = drawnImage("STORED", 6, 3, 8, 8, 4);
    stored.storedDataOff = 12345;
    add("stored-dataoff-differs", withImages({stored}));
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
    add("claims-65535x65535", withImages({huge, huge32}));
    GenImage pal = drawnImage("PAL65535", 4, 4, 8, 4, 6);
    pal.palEntries = 65535;
    add("palentries-65535", withImages({pal}));
    GenImage pal257 = drawnImage("PAL257", 4, 4, 8, 257, 6);
    add("palentries-257", withImages({pal257}));
  }
  {
    GenImage zeroLine = drawnImage("ZEROLINE", 6, 4, 8, 4, 7);
    zeroLine.lineLen = 0;
    GenImage longLine = drawnImage("LONGLINE", 6, 4, 8, 4, 8);
    longLine.lineLen = 9;
    GenImage wide = drawnImage("WIDE24", 400, 1, 24, 0, 9);
    add("linelen-odd", withImages({zeroLine, longLine, wide}));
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
    add("odd-images", withImages({zeroSize, depth7, trailer}));
  }
  return seeds;
}

bool writeSeed(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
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
  if (!ok) std::fprintf(stderr, "fuzz_make_corpus: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
