// The images of an archive two to a line, as the list (-l) prints them and
// the menu shows them: the same rows, the menu's with each image's letter.
#pragma once

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"

namespace tessix {

// Every image as "NAME (W*H D bit)" ("%-13s (%3u*%-3u %2u bit)", the name
// made printable), behind its letter and '>' ("a>", "b>", ...) when
// `letters` is set; two to a line, each line led by "\n  ", and an image
// in the left column followed by 10 blanks. With `only`, just those images
// (their indices), still two to a line.
std::string imageListText(const BfaCatalog& catalog, bool letters,
                          const std::vector<int>& only = {});

}  // namespace tessix
