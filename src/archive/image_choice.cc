/*
 * Turns the names a run is limited to into image indices. Each name is tried whole, then without
 * an image file extension, then as a letter for a position, and the first match wins. A name that
 * fails every try ends the run with a list of the names there are, so no request is dropped
 * silently.
 */
#include "archive/image_choice.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii_case.h"
#include "base/fatal_error.h"

namespace tessix {

namespace {

constexpr std::array<std::string_view, 3> kImageExtensions{".bmp", ".pcx", ".png"};

// The image the name picks, or -1.
int imageNamed(const BfaCatalog& catalog, std::string_view name) {
  const int count = catalog.mainHdr.numRecs;
  for (int index = 0; index < count; ++index) {
    if (equalIgnoringAsciiCase(catalog.bfaHdr[static_cast<size_t>(index)].name, name)) {
      return index;
    }
  }
  // As its image file is named: the names hold no '.', so this is no other image.
  if (name.size() > 4) {
    const std::string_view extension = name.substr(name.size() - 4);
    const auto imageFile = [&](std::string_view known) {
      return equalIgnoringAsciiCase(extension, known);
    };
    if (std::any_of(kImageExtensions.begin(), kImageExtensions.end(), imageFile)) {
      // The shorter name goes through all the tries again, so "b.png" picks the second image by
      // its letter when no image is called b.
      return imageNamed(catalog, name.substr(0, name.size() - 4));
    }
  }
  if (name.size() == 1) {
    const int letter = lowerAscii(name[0]) - 'a';
    // With 3 images "c" gives index 2, while "d" or a digit falls out of range and matches
    // nothing.
    if (letter >= 0 && letter < count) return letter;
  }
  return -1;
}

std::string imageNames(const BfaCatalog& catalog) {
  std::string names;
  for (int index = 0; index < catalog.mainHdr.numRecs; ++index) {
    if (index > 0) names += ", ";
    names += catalog.bfaHdr[static_cast<size_t>(index)].name;
  }
  return names;
}

}  // namespace

std::vector<int> chooseImages(const BfaCatalog& catalog, const std::vector<std::string>& named,
                              const std::string& archivePath) {
  std::vector<int> chosen;
  for (const std::string& name : named) {
    const int index = imageNamed(catalog, name);
    if (index < 0) {
      errExit("main() No image named %s in %s (its images: %s)", name.c_str(), archivePath.c_str(),
              imageNames(catalog).c_str());
    }
    // One image can be asked for twice, say by name and by letter, and must still be handled once.
    if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace tessix
