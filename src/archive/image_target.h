// One archive image and the path of the file that stands for it, as the
// formats get them. It holds no archive stream: a format that reads a file
// for replace never touches the archive, and output gets the archive on its
// own.
#pragma once

#include <string>

#include "archive/bfa_catalog.h"

namespace tessix {

struct ImageTarget {
  const BfaCatalog& catalog;
  int index;
  std::string path;  // the image file, as messages name it

  const RecHdr& rec() const { return catalog.recHdr[static_cast<size_t>(index)]; }
  const std::string& name() const { return catalog.bfaHdr[static_cast<size_t>(index)].name; }
};

}  // namespace tessix
