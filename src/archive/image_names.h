// Turns the names read from an archive's directory into the short, distinct,
// file-safe names that the list, the menu and the image files use. The
// archive itself is never changed: only the catalog's names are rewritten.
#pragma once

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"

namespace tessix {

struct NameRules {
  bool ignoreCase = false;        // the host's file names ignore letter case
  bool avoidDeviceNames = false;  // CON, NUL, COM1... (also con.x) get a '_' after the device part
};

// Replaces bytes that are not printable ASCII, and / \ : * ? " < > |, with
// '_'; an empty name becomes "_".
std::string safeImageName(const std::string& asRead);

// The whole fix-up over a list of names as read: make each safe, cut it to 8
// characters or count repeats ("%.7s%d"), then tell apart fixed names that
// still collide. Returns the final names, one per input name.
std::vector<std::string> fixImageNames(const std::vector<std::string>& asRead,
                                       const NameRules& rules);

// Runs fixImageNames over the catalog's names, with the host's rules.
void fixCatalogNames(BfaCatalog& catalog);

}  // namespace tessix
