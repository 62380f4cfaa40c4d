// bfagen: writes BFA archives made by the project's generator.
//   bfagen demo OUT.bfa      the sample archive (samples/demo.bfa)
#include <cstdio>
#include <string>

#include "gen/archive_builder.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "demo" && argc == 3) {
    if (!tessix::gen::writeFile(argv[2], tessix::gen::buildArchive(tessix::gen::demoArchive()))) {
      std::fprintf(stderr, "bfagen: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: bfagen demo OUT.bfa\n");
  return 2;
}
