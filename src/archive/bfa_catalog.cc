#include "archive/bfa_catalog.h"

#include <array>

#include "base/byte_io.h"
#include "base/fatal_error.h"

namespace tessix {

namespace {

std::string nameField(ByteReader r) {
  std::string name;
  for (uint32_t i = 0; i < BFA_NAME_LEN && r.u8(i) != 0; ++i) name += static_cast<char>(r.u8(i));
  return name;
}

}  // namespace

void bfaGetData(BfaCatalog& catalog, Stream& bfaFp, const std::string& path) {
  const std::string question = path.empty() ? "" : ": is " + path + " a BFA archive?";
  const int64_t len = bfaFp.size();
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
    catalog.dataOff[i] = i == 0 ? first : catalog.dataOff[i - 1] + catalog.bfaHdr[i - 1].recLen;

    std::array<uint8_t, BFA_REC_HDR_LEN> rec{};
    const int64_t recPos = int64_t{catalog.dataOff[i]} - int64_t{BFA_REC_HDR_LEN};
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

}  // namespace tessix
