#include "archive/image_names.h"

#include <algorithm>
#include <cstring>

#include "base/ascii_case.h"
#include "base/text_format.h"
#include "platform/host.h"

namespace tessix {

namespace {

bool equalNames(const std::string& a, const std::string& b, const NameRules& rules) {
  return rules.ignoreCase ? equalIgnoringAsciiCase(a, b) : a == b;
}

// Windows opens a device in place of a file whose name, up to its first
// '.' and without trailing blanks, is a device name: CON, con.x and "NUL "
// all are. Returns the length of that part, or 0 when the name is no device.
size_t deviceStemLength(const std::string& name) {
  std::string stem = lowerAscii(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  const bool device = stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" ||
                      (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
                       stem[3] >= '1' && stem[3] <= '9');
  return device ? stem.size() : 0;
}

std::string countedName(const std::string& asRead, int count) {
  return strFormat("%.7s%d", asRead.c_str(), count);
}

}  // namespace

std::string safeImageName(const std::string& asRead) {
  if (asRead.empty()) return "_";
  std::string out = asRead;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b > 126 || std::strchr("/\\:*?\"<>|", c) != nullptr) c = '_';
  }
  return out;
}

std::vector<std::string> fixImageNames(const std::vector<std::string>& asRead,
                                       const NameRules& rules) {
  auto hostSafe = [&](std::string name) {
    // CON becomes CON_; con.x becomes con_.x, as con.x_ would still be a device.
    if (const size_t stem = rules.avoidDeviceNames ? deviceStemLength(name) : 0) {
      name.insert(stem, 1, '_');
    }
    return name;
  };
  std::vector<std::string> table;  // the safe names as read
  std::vector<std::string> fixed;
  for (const std::string& raw : asRead) {
    const std::string name = safeImageName(raw);
    // Only names as read are counted, byte for byte.
    const auto count = std::count(table.begin(), table.end(), name);
    table.push_back(name);
    fixed.push_back(
        hostSafe(count == 0 ? name.substr(0, 8) : countedName(name, static_cast<int>(count))));
  }
  // Two images must never share a file: a fixed name equal to an earlier
  // image's final name gets the next free count.
  for (size_t i = 0; i < fixed.size(); ++i) {
    auto clashes = [&](const std::string& candidate) {
      for (size_t k = 0; k < i; ++k) {
        if (equalNames(fixed[k], candidate, rules)) return true;
      }
      return false;
    };
    for (int count = 1; clashes(fixed[i]); ++count) {
      fixed[i] = hostSafe(countedName(table[i], count));
    }
  }
  return fixed;
}

void fixCatalogNames(BfaCatalog& catalog) {
  std::vector<std::string> asRead;
  for (size_t i = 0; i < catalog.mainHdr.numRecs; ++i) asRead.push_back(catalog.bfaHdr[i].name);
  const NameRules rules{host::namesIgnoreCase(), host::hasDeviceNames()};
  const std::vector<std::string> fixed = fixImageNames(asRead, rules);
  for (size_t i = 0; i < fixed.size(); ++i) catalog.bfaHdr[i].name = fixed[i];
}

}  // namespace tessix
