// The catalog reader and the image-name fix-up on arbitrary archive bytes.
//
// Holds, for every input: bfaGetData either fills the catalog exactly as the
// format describes or ends with the message the format gives for the first
// thing missing; it never writes to the archive; the fixed names are the
// names the naming rules give, distinct and safe as file names and on a
// terminal; the list shows only printable text; and an image whose data
// area is accepted lies behind the directory, inside its record and inside
// the file.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/image_list.h"
#include "archive/image_names.h"
#include "base/fatal_error.h"
#include "support/fuzz_check.h"
#include "support/memory_stream.h"
#include "support/reference_layout.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

// Compares the catalog field by field with an independent reading of the same bytes. It must run
// before fixCatalogNames, because it expects each name still as the archive stores it.
void checkCatalog(const BfaCatalog& catalog, const RefArchive& ref) {
  FUZZ_CHECK(catalog.mainHdr.numRecs == ref.numRecs, "numRecs %u, expected %u",
             unsigned{catalog.mainHdr.numRecs}, unsigned{ref.numRecs});
  FUZZ_CHECK(catalog.mainHdr.rec1Len == ref.rec1Len, "rec1Len differs");
  FUZZ_CHECK(catalog.archiveLen == ref.size, "archive length %llu, expected %llu",
             static_cast<unsigned long long>(catalog.archiveLen),
             static_cast<unsigned long long>(ref.size));
  // The reference sets the loop's bound, so the catalog's arrays must have an entry for each image
  // the reference found.
  for (size_t i = 0; i < ref.images.size(); ++i) {
    const RefImage& want = ref.images[i];
    const BfaHdr& hdr = catalog.bfaHdr[i];
    const RecHdr& rec = catalog.recHdr[i];
    FUZZ_CHECK(hdr.name == want.rawName, "image %zu: name as read '%s', expected '%s'", i,
               escaped(hdr.name).c_str(), escaped(want.rawName).c_str());
    FUZZ_CHECK(hdr.recLen == want.recLen && hdr.reserved1 == want.reserved1 &&
                   hdr.reserved2 == want.reserved2 && hdr.reserved3 == want.reserved3,
               "image %zu: directory entry fields differ", i);
    FUZZ_CHECK(catalog.dataOff[i] == want.dataOff, "image %zu: dataOff %u, expected %u", i,
               catalog.dataOff[i], want.dataOff);
    // Two offsets are kept apart: the record header's own field has to match the stored value,
    // while catalog.dataOff above is held against the reference's separate dataOff.
    FUZZ_CHECK(rec.dataOff == want.storedDataOff && rec.xSize == want.xSize &&
                   rec.lineLen == want.lineLen && rec.ySize == want.ySize &&
                   rec.bitsPerPixel == want.bitsPerPixel && rec.reserved4 == want.reserved4 &&
                   rec.reserved5 == want.reserved5 && rec.palEntries == want.palEntries,
               "image %zu: record header fields differ", i);
  }
}

// Needs the catalog after fixCatalogNames. The raw names come from the reference, since the fix-up
// has by then overwritten the catalog's, and refFixNames works out from the whole list what each
// should have become.
void checkNames(const BfaCatalog& catalog, const RefArchive& ref) {
  std::vector<std::string> raw;
  for (const RefImage& img : ref.images) raw.push_back(img.rawName);
  const std::vector<std::string> want = refFixNames(raw);
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string& name = catalog.bfaHdr[i].name;
    FUZZ_CHECK(name == want[i], "image %zu: fixed name '%s', expected '%s'", i,
               escaped(name).c_str(), escaped(want[i]).c_str());
    FUZZ_CHECK(!name.empty() && name.size() <= 9, "image %zu: fixed name of %zu bytes", i,
               name.size());
    FUZZ_CHECK(terminalSafe(name, false), "image %zu: name '%s' is not printable", i,
               escaped(name).c_str());
    // This message and the next print the name unescaped, which relies on the printable check just
    // before.
    FUZZ_CHECK(name.find_first_of("/\\:*?\"<>|") == std::string::npos,
               "image %zu: name '%s' holds a path character", i, name.c_str());
    // Comparing each name only with those before it covers every pair once: with three images, 1
    // against 0, then 2 against 0 and 1.
    for (size_t k = 0; k < i; ++k) {
      FUZZ_CHECK(catalog.bfaHdr[k].name != name, "images %zu and %zu share the name '%s'", k, i,
                 name.c_str());
    }
  }
}

// Tests the verdict in both directions: refusing an area that fits fails just as accepting one
// that does not.
void checkAreas(const BfaCatalog& catalog, const RefArchive& ref) {
  for (size_t i = 0; i < ref.images.size(); ++i) {
    const int index = static_cast<int>(i);
    const ByteRange widest = refDataArea(ref, i);
    const bool usable = refAreaUsable(ref, i);
    const bool accepted = !imageAreaProblem(catalog, index).has_value();
    FUZZ_CHECK(usable == accepted, "image %zu: area [%llu, %llu) %s but was %s", i,
               static_cast<unsigned long long>(widest.begin),
               static_cast<unsigned long long>(widest.end), usable ? "fits" : "does not fit",
               accepted ? "accepted" : "refused");
    // The bounds are compared for refused images too, so imageArea has to give the same range even
    // where that range does not fit. The end is exclusive: [100, 164) is 64 bytes.
    const ImageArea area = imageArea(catalog, index);
    FUZZ_CHECK(
        area.palOff == widest.begin && area.end() == widest.end,
        "image %zu: imageArea [%llu, %llu), expected [%llu, %llu)", i,
        static_cast<unsigned long long>(area.palOff), static_cast<unsigned long long>(area.end()),
        static_cast<unsigned long long>(widest.begin), static_cast<unsigned long long>(widest.end));
  }
}

}  // namespace

// There is no minimum size: an empty input goes through both readers as an empty archive.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> original(data, data + size);
  const RefArchive ref = refReadArchive(original);

  MemoryStream archive(original);
  BfaCatalog catalog;
  // Stays empty unless the reader throws, so one comparison with the reference's message catches a
  // wrong message, a missing failure and a needless one. Only FatalError is caught; any other
  // exception leaves the function.
  std::string error;
  try {
    bfaGetData(catalog, archive);
  } catch (const FatalError& e) {
    error = e.what();
  }
  // Comes before the early return so that a read that ended in an error is covered as well.
  FUZZ_CHECK(archive.bytes() == original, "the catalog reader changed the archive");
  FUZZ_CHECK(error == ref.error, "reader said '%s', expected '%s'", error.c_str(),
             ref.error.c_str());
  if (!error.empty()) return 0;

  checkCatalog(catalog, ref);
  checkAreas(catalog, ref);
  fixCatalogNames(catalog);
  checkNames(catalog, ref);

  // Built after the fix-up, so the list is checked with the fixed names.
  const std::string list = imageListText(catalog, false);
  FUZZ_CHECK(terminalSafe(list, true), "the list holds control bytes: %s", escaped(list).c_str());
  return 0;
}
