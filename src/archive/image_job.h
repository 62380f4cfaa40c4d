// One image's conversion as a converter gets it: the archive, its catalog,
// which image, and the path of the image file, as messages name it.
#pragma once

#include <string>

#include "archive/bfa_catalog.h"
#include "platform/stream.h"

namespace tessix {

class RunJournal;

struct ImageJob {
  Stream& archive;  // open for update; output and a check only read it
  const BfaCatalog& catalog;
  int index;
  const std::string& imagePath;
  // The run's undo journal, which a replace keeps the old bytes in; none
  // where a converter is driven alone.
  RunJournal* journal = nullptr;
  // Replace an indexed image by colour, keeping its palette entries.
  bool keepPalette = false;
  // A check run's job: the replace checks everything and writes nothing,
  // and reports what it would change.
  bool check = false;

  const RecHdr& rec() const { return catalog.recHdr[static_cast<size_t>(index)]; }
  const std::string& name() const { return catalog.bfaHdr[static_cast<size_t>(index)].name; }
};

}  // namespace tessix
