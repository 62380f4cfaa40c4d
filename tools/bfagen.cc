// bfagen: writes BFA archives made by the project's generator.
//   bfagen demo OUT.bfa
//       the sample archive (samples/demo.bfa)
//   bfagen palette OUT.bfa OUT.pal OUT.gpl
//       the sample of images that leave colours to the game's palette
//       (samples/palette.bfa) and that palette, raw and as a GIMP palette
//       (samples/game.pal, samples/game.gpl)
//   bfagen natural DEPTH COUNT WIDTH HEIGHT OUT.bfa [--twins DIR] [--seed N]
//       COUNT natural pictures of WIDTH x HEIGHT at DEPTH (8 or 24) bits,
//       written row by row; with --twins their PPM twins DIR/NAT00.ppm ...;
//       another seed gives other pictures of the same layout.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gen/archive_builder.h"
#include "gen/natural_archive.h"

namespace {

// A whole decimal number in [lo, hi], or -1.
long number(const char* text, long lo, long hi) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return -1;
  return v;
}

int usage() {
  std::fprintf(stderr,
               "usage: bfagen demo OUT.bfa\n"
               "       bfagen palette OUT.bfa OUT.pal OUT.gpl\n"
               "       bfagen natural DEPTH COUNT WIDTH HEIGHT OUT.bfa [--twins DIR] [--seed N]\n");
  return 2;
}

int natural(int argc, char** argv) {
  if (argc < 7) return usage();
  const long depth = number(argv[2], 8, 24);
  const long count = number(argv[3], 1, 25);
  const long width = number(argv[4], 1, 65535);
  const long height = number(argv[5], 1, 65535);
  std::string twins;
  long seed = 1;
  for (int i = 7; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    if (option == "--twins") {
      twins = argv[i + 1];
      if (twins.empty()) return usage();
    } else if (option == "--seed") {
      seed = number(argv[i + 1], 0, 1000000);
    } else {
      return usage();
    }
  }
  if ((depth != 8 && depth != 24) || count < 0 || width < 0 || height < 0 || seed < 0)
    return usage();
  tessix::gen::NaturalArchiveSpec spec;
  spec.bitsPerPixel = static_cast<uint8_t>(depth);
  spec.images = static_cast<uint16_t>(count);
  spec.xSize = static_cast<uint16_t>(width);
  spec.ySize = static_cast<uint16_t>(height);
  spec.seed = static_cast<uint32_t>(seed);
  std::string problem = tessix::gen::writeNaturalArchive(argv[6], spec);
  if (problem.empty() && !twins.empty()) problem = tessix::gen::writeNaturalTwins(twins, spec);
  if (!problem.empty()) {
    std::fprintf(stderr, "bfagen: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "demo" && argc == 3) {
    if (!tessix::gen::writeFile(argv[2], tessix::gen::buildArchive(tessix::gen::demoArchive()))) {
      std::fprintf(stderr, "bfagen: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (what == "palette" && argc == 5) {
    const std::string gpl = tessix::gen::gamePaletteGpl();
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {argv[2], tessix::gen::buildArchive(tessix::gen::paletteArchive())},
        {argv[3], tessix::gen::gamePaletteBytes()},
        {argv[4], std::vector<uint8_t>(gpl.begin(), gpl.end())}};
    for (const auto& [path, bytes] : files) {
      if (!tessix::gen::writeFile(path, bytes)) {
        std::fprintf(stderr, "bfagen: cannot write %s\n", path);
        return 1;
      }
    }
    return 0;
  }
  if (what == "natural") return natural(argc, argv);
  return usage();
}
