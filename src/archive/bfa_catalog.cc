/*
 * Reads an archive's directory and record headers into a catalog and works out from it where each
 * image's palette and rows lie. Reading takes the claimed sizes as they stand and fails only when
 * a header can't be read or there are too many images. So an area from imageArea may point
 * anywhere until imageAreaProblem has found nothing wrong with it. Both rest on the offsets summed
 * up during the reading.
 */
#include "archive/bfa_catalog.h"

#include <array>

#include "base/byte_io.h"
#include "base/fatal_error.h"
#include "base/text_format.h"

namespace tessix {

namespace {

std::string nameField(ByteReader r) {
  std::string name;
  // A name that fills all 12 bytes has no zero after it, so the length has to end the loop too.
  for (uint32_t i = 0; i < BFA_NAME_LEN && r.u8(i) != 0; ++i) name += static_cast<char>(r.u8(i));
  return name;
}

}  // namespace

void bfaGetData(BfaCatalog& catalog, Stream& bfaFp, const std::string& path) {
  const std::string question = path.empty() ? "" : ": is " + path + " a BFA archive?";
  const int64_t len = bfaFp.size();
  // A negative size counts as length 0, and imageAreaProblem then refuses each image.
  catalog.archiveLen = len < 0 ? 0 : static_cast<uint64_t>(len);

  std::array<uint8_t, BFA_MAIN_HDR_LEN> main{};
  bfaFp.seek(0, Whence::Start);
  if (!bfaFp.readAll(main)) errExit("main() Reading BFA Main Header");
  const ByteReader m(main);
  catalog.mainHdr.numRecs = m.u16(0);
  catalog.mainHdr.rec1Len = m.u32(2);

  const uint16_t numRecs = catalog.mainHdr.numRecs;
  if (numRecs == 0) return;
  // The catalog holds 25 images; a larger archive is refused before anything
  // is read past that room.
  if (numRecs > BFA_MAX_RECS) {
    errExit("bfaGetData() Too many images in BFA file: %u (at most 25)%s", unsigned{numRecs},
            question.c_str());
  }

  for (uint16_t i = 0; i < numRecs; ++i) {
    std::array<uint8_t, BFA_HDR_LEN> entry{};
    bfaFp.seek(int64_t{BFA_MAIN_HDR_LEN} + int64_t{BFA_HDR_LEN} * i, Whence::Start);
    if (!bfaFp.readAll(entry)) errExit("bfaGetData() Reading BFA header%s", question.c_str());
    const ByteReader e(entry);
    BfaHdr& hdr = catalog.bfaHdr[i];
    hdr.name = nameField(e);
    hdr.reserved1 = e.u16(12);
    hdr.reserved2 = e.u16(14);
    hdr.recLen = e.u32(16);
    hdr.reserved3 = e.u32(20);

    // Unsigned 32-bit sums, as the format computes them.
    const uint32_t first = uint32_t{BFA_HDR_LEN} * numRecs + BFA_MAIN_HDR_LEN + BFA_REC_HDR_LEN;
    // With 2 images the first data area starts at 24 * 2 + 6 + 16 = 70; if that record claims 1000
    // bytes, the second data area starts at 1070, since each record opens with a header of the
    // same length.
    catalog.dataOff[i] = i == 0 ? first : catalog.dataOff[i - 1] + catalog.bfaHdr[i - 1].recLen;

    std::array<uint8_t, BFA_REC_HDR_LEN> rec{};
    const int64_t recPos = int64_t{catalog.dataOff[i]} - int64_t{BFA_REC_HDR_LEN};
    // A wrapped sum can be less than 16, which would put the record header before the start of the
    // file.
    if (recPos < 0 || !bfaFp.seek(recPos, Whence::Start) || !bfaFp.readAll(rec)) {
      errExit("bfaGetData() Reading BFA Record Header%s", question.c_str());
    }
    const ByteReader r(rec);
    RecHdr& rh = catalog.recHdr[i];
    rh.dataOff = r.u32(0);
    rh.xSize = r.u16(4);
    rh.lineLen = r.u16(6);
    rh.ySize = r.u16(8);
    rh.bitsPerPixel = r.u8(10);
    rh.reserved4 = r.u8(11);
    rh.reserved5 = r.u16(12);
    rh.palEntries = r.u16(14);
  }
  bfaFp.seek(0, Whence::Start);
}

uint32_t storedRowBytes(const RecHdr& rec) {
  // Adding 7 rounds up: 5 pixels of 4 bits are 20 bits, and 27 / 8 gives 3 bytes. The stored
  // lineLen plays no part.
  return static_cast<uint32_t>((uint64_t{rec.xSize} * rec.bitsPerPixel + 7) / 8);
}

ImageArea imageArea(const BfaCatalog& catalog, int index) {
  const auto i = static_cast<size_t>(index);
  const RecHdr& rec = catalog.recHdr[i];
  ImageArea area;
  area.palOff = catalog.dataOff[i];
  // The lengths and ends are worked out in 64 bits, so no claimed size can wrap an end back into
  // range.
  area.palLen = uint64_t{rec.palEntries} * 4;
  area.pixOff = area.palOff + area.palLen;
  area.pixLen = uint64_t{storedRowBytes(rec)} * rec.ySize;
  return area;
}

std::optional<std::string> imageAreaProblem(const BfaCatalog& catalog, int index) {
  const auto i = static_cast<size_t>(index);
  const ImageArea area = imageArea(catalog, index);
  const uint64_t directoryEnd = uint64_t{BFA_MAIN_HDR_LEN} +
                                uint64_t{BFA_HDR_LEN} * catalog.mainHdr.numRecs + BFA_REC_HDR_LEN;
  const unsigned long long off = area.palOff;
  const unsigned long long len = area.palLen + area.pixLen;
  if (area.palOff < directoryEnd) {
    return strFormat("image data at offset %llu overlaps the archive's headers", off);
  }
  // The offsets are 32-bit sums; when the records before this one claim more
  // than that, the sum wraps and points back into other images' bytes.
  uint64_t unwrapped = directoryEnd;
  // Three images put directoryEnd at 94. If the first two records claim 2^31 bytes each, the third
  // offset wraps to 94 and passes the check above, while this sum reaches 4294967390 and shows the
  // wrap.
  for (size_t k = 0; k < i; ++k) unwrapped += catalog.bfaHdr[k].recLen;
  if (unwrapped != area.palOff) {
    return strFormat("image data at offset %llu is past the 4 GiB an archive can address",
                     static_cast<unsigned long long>(unwrapped));
  }
  // recLen counts the record's own header, so a record of 100 bytes has room for 84 of palette and
  // rows. The subtraction can't go below zero, as the first check has already refused an offset
  // inside the headers.
  const uint64_t recordEnd = area.palOff - BFA_REC_HDR_LEN + catalog.bfaHdr[i].recLen;
  if (area.end() > recordEnd) {
    return strFormat("image data (%llu bytes at offset %llu) is larger than its record (%u bytes)",
                     len, off, unsigned{catalog.bfaHdr[i].recLen});
  }
  if (area.end() > catalog.archiveLen) {
    return strFormat(
        "image data (%llu bytes at offset %llu) runs past the end of the archive (%llu bytes)", len,
        off, static_cast<unsigned long long>(catalog.archiveLen));
  }
  return std::nullopt;
}

}  // namespace tessix
