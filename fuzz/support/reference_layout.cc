/*
 * Parses an archive in plain steps, then derives from the result which bytes a converter may touch
 * and which names the images end up with. refReadArchive stops at the first error and keeps the
 * images read before it. The area functions work on its result and rely on its check that a listed
 * image's data offset is at least 16. refFixNames works on names alone and needs no archive.
 */
#include "support/reference_layout.h"

#include <cstdio>

namespace tessix::fuzz {

namespace {

// There is no bounds check here: callers first make sure that off + len lies inside b. Bytes are
// taken from the highest down, so 0x34 0x12 gives 0x1234.
uint32_t le(std::span<const uint8_t> b, uint64_t off, int len) {
  uint32_t v = 0;
  for (int k = len - 1; k >= 0; --k) v = (v << 8) | b[off + static_cast<uint64_t>(k)];
  return v;
}

std::string counted(const std::string& name, unsigned count) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7s%u", name.c_str(), count);
  return buf;
}

}  // namespace

RefArchive refReadArchive(std::span<const uint8_t> b) {
  RefArchive a;
  a.size = b.size();
  if (b.size() < 6) {
    a.error = "main() Reading BFA Main Header";
    return a;
  }
  a.numRecs = static_cast<uint16_t>(le(b, 0, 2));
  a.rec1Len = le(b, 2, 4);
  if (a.numRecs > 25) {
    a.error =
        "bfaGetData() Too many images in BFA file: " + std::to_string(a.numRecs) + " (at most 25)";
    return a;
  }
  uint32_t dataOff = 0;
  for (uint32_t i = 0; i < a.numRecs; ++i) {
    const uint64_t entry = 6 + 24 * uint64_t{i};
    if (entry + 24 > b.size()) {
      a.error = "bfaGetData() Reading BFA header";
      return a;
    }
    RefImage img;
    for (uint64_t k = 0; k < 12 && b[entry + k] != 0; ++k)
      img.rawName += static_cast<char>(b[entry + k]);
    img.reserved1 = static_cast<uint16_t>(le(b, entry + 12, 2));
    img.reserved2 = static_cast<uint16_t>(le(b, entry + 14, 2));
    img.recLen = le(b, entry + 16, 4);
    img.reserved3 = le(b, entry + 20, 4);
    // The first data lies behind 6 bytes of main header, 24 for each directory entry and a 16-byte
    // record header, so with two records it starts at 70. Each later image lies the previous
    // recLen further on.
    dataOff =
        i == 0 ? static_cast<uint32_t>(24U * a.numRecs + 22U) : dataOff + a.images.back().recLen;
    img.dataOff = dataOff;
    // The record header lies 16 bytes before the data; an offset that
    // wrapped below 16 has no record header in the file.
    if (dataOff < 16 || dataOff > b.size()) {
      a.error = "bfaGetData() Reading BFA Record Header";
      return a;
    }
    const uint64_t rec = dataOff - 16U;
    img.storedDataOff = le(b, rec, 4);
    img.xSize = static_cast<uint16_t>(le(b, rec + 4, 2));
    img.lineLen = static_cast<uint16_t>(le(b, rec + 6, 2));
    img.ySize = static_cast<uint16_t>(le(b, rec + 8, 2));
    img.bitsPerPixel = b[rec + 10];
    img.reserved4 = b[rec + 11];
    img.reserved5 = static_cast<uint16_t>(le(b, rec + 12, 2));
    img.palEntries = static_cast<uint16_t>(le(b, rec + 14, 2));
    a.images.push_back(img);
  }
  return a;
}

ByteRange refDataArea(const RefArchive& archive, size_t i) {
  const RefImage& img = archive.images[i];
  const uint64_t packed = uint64_t{img.xSize} * img.ySize * img.bitsPerPixel / 8;
  // Rounds up row by row, where the packed length rounds down once for the whole image: 9 by 2
  // pixels at 1 bit pack into 2 bytes but take 4 as rows.
  const uint64_t rows = uint64_t{img.ySize} * ((uint64_t{img.xSize} * img.bitsPerPixel + 7) / 8);
  const uint64_t pixels = packed > rows ? packed : rows;
  return {img.dataOff, uint64_t{img.dataOff} + 4 * uint64_t{img.palEntries} + pixels};
}

bool refAreaUsable(const RefArchive& archive, size_t i) {
  const RefImage& img = archive.images[i];
  const ByteRange area = refDataArea(archive, i);
  const uint64_t directoryEnd = 6 + 24 * uint64_t{archive.numRecs} + 16;
  // recLen counts the record header too, so the record is measured from 16 bytes before the data.
  const uint64_t recordEnd = uint64_t{img.dataOff} - 16 + img.recLen;
  // An offset whose 32-bit sum wrapped points back into earlier records.
  uint64_t unwrapped = directoryEnd;
  for (size_t k = 0; k < i; ++k) unwrapped += archive.images[k].recLen;
  return unwrapped == img.dataOff && area.begin >= directoryEnd && area.end <= recordEnd &&
         area.end <= archive.size;
}

bool refIsPcxPaletteFourthByte(const RefArchive& archive, uint64_t pos) {
  for (const RefImage& img : archive.images) {
    if (img.bitsPerPixel != 8 || pos < img.dataOff) continue;
    const uint64_t rel = pos - img.dataOff;
    if (rel < 4 * uint64_t{img.palEntries} && rel % 4 == 3) return true;
  }
  return false;
}

std::vector<std::string> refFixNames(const std::vector<std::string>& raw) {
  std::vector<std::string> safe;
  for (std::string name : raw) {
    if (name.empty()) name = "_";
    for (char& c : name) {
      const auto u = static_cast<unsigned char>(c);
      const bool special = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                           c == '<' || c == '>' || c == '|';
      if (u < 32 || u > 126 || special) c = '_';
    }
    safe.push_back(name);
  }
  std::vector<std::string> fixed;
  for (size_t i = 0; i < safe.size(); ++i) {
    unsigned count = 0;
    // Repeats are counted after cleaning but before cutting, so A/B and A:B become A_B and A_B1.
    for (size_t k = 0; k < i; ++k) count += safe[k] == safe[i] ? 1U : 0U;
    fixed.push_back(count == 0 ? safe[i].substr(0, 8) : counted(safe[i], count));
  }
  // Names that differ only past the eighth character meet here: LONGNAME1 and LONGNAME2 are both
  // cut to LONGNAME, and the second becomes LONGNAM1. Comparing with earlier entries is enough, as
  // those are final, and the rising count must reach a free name in the end.
  for (size_t i = 0; i < fixed.size(); ++i) {
    unsigned next = 1;
    for (;;) {
      bool clash = false;
      for (size_t k = 0; k < i; ++k) clash = clash || fixed[k] == fixed[i];
      if (!clash) break;
      fixed[i] = counted(safe[i], next++);
    }
  }
  return fixed;
}

}  // namespace tessix::fuzz
