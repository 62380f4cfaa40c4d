// The images a run is limited to (-iNAME): named as the list shows them,
// in any letter case, or by the menu's letter when no image has that name.
#pragma once

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"

namespace tessix {

// The indices of the images `named` names, each once, in the archive's
// order. Each name is matched against the catalog's fixed-up names in any
// letter case, then as an image file name (the name with ".bmp", ".pcx" or
// ".png"), then, as one letter, as the menu's letter of an image. A name
// that matches none ends the run: "main() No image named NAME in ARCHIVE
// (its images: SKYLINE, LOGO, ...)".
std::vector<int> chooseImages(const BfaCatalog& catalog, const std::vector<std::string>& named,
                              const std::string& archivePath);

}  // namespace tessix
