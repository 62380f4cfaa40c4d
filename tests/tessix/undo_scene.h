// What the tests of whole runs with the undo journal share: the archive in
// the disk model, three images (8-bit large, 24-bit, 8-bit small) in other
// pictures for each seed, where each image's data lies, and the paths of
// the undo folder and its journals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/catalog_reading.h"
#include "gen/archive_builder.h"
#include "journal/undo_folder.h"

namespace tessix::test::undo {

using Bytes = std::vector<uint8_t>;

inline const std::string kArchive = "d/a.bfa";
inline const std::string kFolder = "d/a.bfa.undo";

inline std::string journalPath(uint32_t number) {
  return kFolder + "/" + journalFileName(number);
}

inline Bytes archiveOf(uint32_t seed) {
  return gen::buildArchive(test::archiveOf({gen::drawnImage("SKY", 40, 30, 8, 16, seed),
                                            gen::drawnImage("DASH", 20, 10, 24, 0, seed + 1),
                                            gen::drawnImage("LOGO", 9, 5, 8, 4, seed + 2)}));
}

inline const char* nameOf(int index) {
  return index == 0 ? "SKY" : index == 1 ? "DASH" : "LOGO";
}

// An image's data area: where it lies, and its palette entries and rows.
struct Area {
  uint64_t offset, length;
  uint32_t palLen, rowLen, rows;
};

inline Area areaOf(const Bytes& archive, int index) {
  const BfaCatalog catalog = test::readCatalog(archive).catalog;
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  const ImageArea a = imageArea(catalog, index);
  return {a.palOff, a.palLen + a.pixLen, static_cast<uint32_t>(a.palLen),
          static_cast<uint32_t>(a.pixLen / rec.ySize), rec.ySize};
}

// The archive's bytes with those of one image from `from`.
inline Bytes withImage(Bytes archive, const Bytes& from, int index) {
  const Area a = areaOf(archive, index);
  std::copy_n(from.begin() + static_cast<int64_t>(a.offset), a.length,
              archive.begin() + static_cast<int64_t>(a.offset));
  return archive;
}

}  // namespace tessix::test::undo
