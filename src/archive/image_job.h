// One image's conversion as a converter gets it: the archive, its catalog,
// which image, and the path of the image file, as messages name it.
#pragma once

#include <string>

#include "archive/bfa_catalog.h"
#include "platform/stream.h"

namespace tessix {

struct ImageJob {
  Stream& archive;  // open for update; output only reads it
  const BfaCatalog& catalog;
  int index;
  const std::string& imagePath;
  // Replace an indexed image by colour, keeping its palette entries.
  bool keepPalette = false;

  const RecHdr& rec() const { return catalog.recHdr[static_cast<size_t>(index)]; }
  const std::string& name() const { return catalog.bfaHdr[static_cast<size_t>(index)].name; }
};

}  // namespace tessix
