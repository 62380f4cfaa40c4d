#include "pcx/pcx_replace.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <vector>

#include "archive/stored_rows.h"
#include "fatal_error.h"
#include "pcx/pcx_image_checks.h"
#include "pcx/pcx_line_io.h"
#include "platform/archive_write_guard.h"
#include "text_format.h"

namespace tessix {

namespace {

// How a file's scan lines become the image's stored rows.
enum class PcxSource {
  Planes24,  // three 8-bit planes, red, green, blue, for a 24-bit image
  Index8,    // one 8-bit plane, for an 8-bit image
};

// Puts one decoded scan line (its planes bytesPerLine apart) into a stored row.
void buildRow(PcxSource source, std::span<const uint8_t> scan, size_t bytesPerLine, std::span<uint8_t> row) {
  switch (source) {
    case PcxSource::Index8:
      std::copy_n(scan.begin(), row.size(), row.begin());
      break;
    case PcxSource::Planes24: {
      const uint8_t* r = scan.data();
      const uint8_t* g = r + bytesPerLine;
      const uint8_t* b = g + bytesPerLine;
      uint8_t* out = row.data();
      const size_t width = row.size() / 3;
      for (size_t i = 0; i < width; ++i, out += 3) {
        out[0] = r[i];
        out[1] = g[i];
        out[2] = b[i];
      }
      break;
    }
  }
}

// Decodes one scan line: `planes` lines of bytesPerLine bytes, each a call
// of its own, so no run reaches from one plane into the next.
void readScanLine(PcxLineReader& in, std::span<uint8_t> scan, size_t planes, size_t bytesPerLine) {
  for (size_t k = 0; k < planes; ++k) pcxReadLine(scan.subspan(k * bytesPerLine, bytesPerLine), in);
}

}  // namespace

void pcxReplace(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index) {
  const auto i = static_cast<size_t>(index);
  const RecHdr& rec = catalog.recHdr[i];
  const char* name = catalog.bfaHdr[i].name.c_str();
  const char* path = rs.imagePath.c_str();
  Stream& bfa = *rs.bfaFp;

  // The header comes first, whatever the image: it stays in the record.
  std::array<uint8_t, PCX_HDR_LEN> hdrBytes{};
  if (!imageFile.readAll(hdrBytes)) errExit("pcxReplace() Reading PCX Header from file: %s", path);
  rs.pcxHdr = pcxHdrFromBytes(hdrBytes);
  const PcxHdr& hdr = rs.pcxHdr;

  if (rec.bitsPerPixel != 8 && rec.bitsPerPixel != 24) {
    rs.msgBuf = strFormat("NOT replaced: %s - sorry, %u-bit image replace not supported", name,
                          unsigned{rec.bitsPerPixel});
    return;
  }
  if (auto problem = pcxImageProblem(catalog, index)) {
    rs.msgBuf = strFormat("NOT replaced: %s - %s", name, problem->c_str());
    return;
  }
  const bool sizeFits = pcxWidth(hdr) == rec.xSize && pcxHeight(hdr) == rec.ySize;
  const bool eightBit = rec.bitsPerPixel == 8;
  if (eightBit && !(hdr.planes == 1 && hdr.bitsPerPixel == 8 && sizeFits)) {
    rs.msgBuf = strFormat("NOT replaced: %s - %s must be %u*%u 8-bit", name, path, unsigned{rec.xSize},
                          unsigned{rec.ySize});
    return;
  }
  if (!eightBit && !(hdr.planes == 3 && hdr.bitsPerPixel == 8 && sizeFits)) {
    rs.msgBuf = strFormat("NOT replaced: %s - %s must be %u*%u 24-bit", name, path, unsigned{rec.xSize},
                          unsigned{rec.ySize});
    return;
  }
  const PcxSource source = eightBit ? PcxSource::Index8 : PcxSource::Planes24;
  const size_t planes = hdr.planes;
  const size_t bytesPerLine = hdr.bytesPerLine;
  if (bytesPerLine < rec.xSize) {
    rs.msgBuf = strFormat("NOT replaced: %s - %s lines are %u bytes (bytesPerLine), too short for %u pixels",
                          name, path, unsigned{hdr.bytesPerLine}, unsigned{rec.xSize});
    return;
  }

  std::array<uint8_t, PCX_PAL_LEN> pal{};
  if (eightBit) pcxReadPal(pal, imageFile, rs.imagePath);

  std::vector<uint8_t> pBuf;  // one decoded scan line, all its planes
  std::optional<PcxLineReader> check;
  try {
    pBuf.assign(planes * bytesPerLine, 0);
    check.emplace(imageFile);
  } catch (const std::bad_alloc&) {
    errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", unsigned{hdr.bytesPerLine});
  }

  // Decode the whole file once before writing anything: a file whose data
  // ends before its last scan line would otherwise put 255s over the
  // image's bottom rows and still count as replaced.
  for (uint32_t y = 0; y < rec.ySize; ++y) readScanLine(*check, pBuf, planes, bytesPerLine);
  if (check->pastEnd() || !imageFile.seek(PCX_HDR_LEN, Whence::Start)) {
    errExit("pcxReplace() Reading PCX data from file: %s", path);
  }
  check.reset();

  const uint64_t pixOff = uint64_t{catalog.dataOff[i]} + uint64_t{rec.palEntries} * 4;
  std::optional<PcxLineReader> in;
  std::optional<StoredRowWriter> rows;
  try {
    in.emplace(imageFile);
    rows.emplace(bfa, pixOff, rec.lineLen, rec.ySize);
  } catch (const std::bad_alloc&) {
    errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", unsigned{hdr.bytesPerLine});
  }

  const ArchiveWriteGuard guard(bfa);
  if (eightBit && rec.palEntries != 0) {
    // Each entry the file's next three bytes and a 0.
    std::array<uint8_t, 1024> entries{};
    for (size_t e = 0; e < rec.palEntries; ++e) {
      for (size_t c = 0; c < 3; ++c) entries[4 * e + c] = pal[3 * e + c];
    }
    if (!bfa.seek(catalog.dataOff[i], Whence::Start) ||
        !bfa.writeAll(std::span(entries).first(size_t{rec.palEntries} * 4))) {
      errExit("pcxReplace() Writing palette to BFA file");
    }
  }
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    readScanLine(*in, pBuf, planes, bytesPerLine);
    if (in->pastEnd()) errExit("pcxReplace() Reading PCX data from file: %s", path);
    const std::span<uint8_t> row = rows->nextRow();
    if (row.empty()) errExit("pcxReplace() Writing line (%u bytes) to BFA file", unsigned{rec.lineLen});
    buildRow(source, pBuf, bytesPerLine, row);
  }
  if (!rows->flush() || !bfa.flush()) {
    errExit("pcxReplace() Writing line (%u bytes) to BFA file", unsigned{rec.lineLen});
  }
  rs.msgBuf = strFormat("Replaced: %s with %s", name, path);
}

}  // namespace tessix
