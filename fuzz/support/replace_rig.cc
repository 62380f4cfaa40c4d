/*
 * Builds one archive of eleven small images on first use and judges converter runs against it. The
 * bytes, the catalog and the reference layout are function statics, the latter two read from those
 * same bytes, so every check in a process has one baseline. runReplace feeds a file to a new
 * ConverterRig, sorts the outcome into a ReplaceResult and checks what can be judged without
 * knowing the file's pixels. The caller then passes the resulting bytes to checkOnlyAreaChanged or
 * checkPaletteKept, which take the allowed range from the reference layout rather than from the
 * converter. A broken property aborts the process through FUZZ_CHECK.
 */
#include "support/replace_rig.h"

#include "archive/image_names.h"
#include "gen/archive_builder.h"
#include "support/converter_rig.h"
#include "support/fuzz_check.h"
#include "support/memory_stream.h"

namespace tessix::fuzz {

namespace {

// The three bytes lie behind the palette and pixels, outside refDataArea, so a write that runs
// slightly too far shows up as a changed byte within the same record.
gen::GenImage withTrailer(gen::GenImage img) {
  img.trailer = {0xEE, 0xEE, 0xEE};
  return img;
}

// The order of the images is their index, which callers pass as a number, so a new image inserted
// in the middle would shift what existing indices mean.
std::vector<uint8_t> buildRig() {
  gen::GenArchive a;
  a.images.push_back(withTrailer(gen::drawnImage("IDX8", 13, 9, 8, 16, 1)));
  a.images.push_back(withTrailer(gen::drawnImage("PAL256", 4, 3, 8, 256, 2)));
  a.images.push_back(withTrailer(gen::drawnImage("NOPAL8", 5, 2, 8, 0, 3)));
  a.images.push_back(withTrailer(gen::drawnImage("RGB24", 5, 3, 24, 0, 4)));
  a.images.push_back(withTrailer(gen::drawnImage("TINT24", 4, 2, 24, 4, 5)));
  a.images.push_back(withTrailer(gen::drawnImage("NIB4", 7, 3, 4, 16, 6)));
  a.images.push_back(withTrailer(gen::drawnImage("MONO1", 9, 2, 1, 2, 7)));
  a.images.push_back(withTrailer(gen::drawnImage("HI16", 3, 2, 16, 0, 8)));
  a.images.push_back(withTrailer(gen::drawnImage("TRUE32", 3, 2, 32, 0, 9)));
  // A record too short for its own pixels: every replace must refuse it.
  gen::GenImage cut = withTrailer(gen::drawnImage("CUTREC", 6, 4, 8, 4, 10));
  // 16 bytes of record header, 16 of palette (4 entries of 4 bytes) and 10 for pixels, where 6 x 4
  // pixels at 8 bits need 24.
  cut.recLen = 16 + 16 + 10;
  a.images.push_back(cut);
  a.images.push_back(withTrailer(gen::drawnImage("AFTER", 2, 2, 8, 2, 11)));
  return gen::buildArchive(a);
}

}  // namespace

const std::vector<uint8_t>& rigArchive() {
  static const std::vector<uint8_t> bytes = buildRig();
  return bytes;
}

// Names are fixed here because runReplace builds the replacement file's path from them.
const BfaCatalog& rigCatalog() {
  static const BfaCatalog catalog = [] {
    MemoryStream archive(rigArchive());
    BfaCatalog c;
    bfaGetData(c, archive);
    fixCatalogNames(c);
    return c;
  }();
  return catalog;
}

const RefArchive& rigLayout() {
  static const RefArchive layout = refReadArchive(rigArchive());
  return layout;
}

ReplaceResult runReplace(Format format, int index, std::span<const uint8_t> file,
                         bool keepPalette) {
  test::ConverterRig rig(rigArchive(), format,
                         "images/" + rigCatalog().bfaHdr[static_cast<size_t>(index)].name + ".img");
  rig.keepPalette = keepPalette;
  const std::string status = rig.replace(index, std::vector<uint8_t>(file.begin(), file.end()));
  ReplaceResult result;
  // Without a fatal message the converter returned normally, and its status text and outcome kind
  // must agree.
  if (rig.fatal().empty()) {
    result.message = status;
    // An image the file leaves as it is counts as replaced: nothing is
    // written, and the plain reading of the file must give its bytes.
    const OutcomeKind kind = rig.outcome().kind;
    const bool unchanged = kind == OutcomeKind::Unchanged;
    result.kind = kind == OutcomeKind::Replaced || unchanged ? ReplaceResult::Kind::Replaced
                                                             : ReplaceResult::Kind::Refused;
    FUZZ_CHECK(result.kind == ReplaceResult::Kind::Replaced || kind == OutcomeKind::Refused,
               "a replace returned with the status text '%s'", escaped(status).c_str());
    // Each kind's line says what it is.
    const char* says = kind == OutcomeKind::Replaced ? "Replaced: "
                       : unchanged                   ? "Unchanged: "
                                                     : "NOT replaced: ";
    FUZZ_CHECK(status.starts_with(says), "a replace's outcome told as '%s'",
               escaped(status).c_str());
    // Unchanged is reported as Replaced, which the comparison at the end of the function skips, so
    // the untouched bytes have to be checked here.
    if (unchanged) {
      const int64_t at = firstDifference(rigArchive(), rig.bytes());
      FUZZ_CHECK(at < 0, "'%s' left archive byte %lld changed", escaped(status).c_str(),
                 static_cast<long long>(at));
    }
  } else {
    // The kind keeps its initial value, Fatal, so the comparison below also covers runs that ended
    // early.
    result.message = rig.fatal();
  }
  FUZZ_CHECK(terminalSafe(result.message, false), "the message holds control bytes: %s",
             escaped(result.message).c_str());
  result.after = rig.bytes();
  if (result.kind != ReplaceResult::Kind::Replaced) {
    const int64_t at = firstDifference(rigArchive(), result.after);
    FUZZ_CHECK(at < 0, "'%s' left archive byte %lld changed", escaped(result.message).c_str(),
               static_cast<long long>(at));
  }
  return result;
}

// The general check runs first: it also proves the length unchanged, which the indexing of after
// below relies on. Palette entries take 4 bytes each at the start of the area, so for IDX8 with 16
// entries the first 64 bytes must match.
void checkPaletteKept(int index, const std::vector<uint8_t>& after) {
  checkOnlyAreaChanged(index, after, nullptr);
  const RefImage& img = rigLayout().images[static_cast<size_t>(index)];
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  const uint64_t palEnd = area.begin + 4 * uint64_t{img.palEntries};
  for (uint64_t at = area.begin; at < palEnd; ++at) {
    FUZZ_CHECK(after[at] == rigArchive()[at], "replace by colour changed palette byte %llu",
               static_cast<unsigned long long>(at - area.begin));
  }
}

std::optional<std::vector<uint8_t>> rigOutput(Format format, int index) {
  test::ConverterRig rig(rigArchive(), format, "rig");
  std::vector<uint8_t> file = rig.output(index);
  // A status text here means the converter refused the image, which is a normal answer and not a
  // finding.
  if (!rig.status().empty()) return std::nullopt;
  FUZZ_CHECK(rig.fatal().empty(), "output of image %d ended the run: %s", index,
             rig.fatal().c_str());
  return file;
}

void checkOnlyAreaChanged(int index, const std::vector<uint8_t>& after,
                          const std::vector<uint8_t>* expected) {
  const std::vector<uint8_t>& before = rigArchive();
  // The loop below indexes after by positions of before, so the lengths must agree first.
  FUZZ_CHECK(after.size() == before.size(), "the archive's length changed from %zu to %zu",
             before.size(), after.size());
  const ByteRange area = refDataArea(rigLayout(), static_cast<size_t>(index));
  // The expected bytes must cover the whole area. For NIB4 that is 76: 16 palette entries give 64,
  // and 3 rows of 7 pixels at 4 bits take 4 bytes each, 12 in all.
  FUZZ_CHECK(expected == nullptr || expected->size() == area.end - area.begin,
             "expected bytes for an area of %llu",
             static_cast<unsigned long long>(area.end - area.begin));
  for (size_t pos = 0; pos < before.size(); ++pos) {
    if (area.contains(pos)) {
      if (expected == nullptr) continue;
      FUZZ_CHECK(after[pos] == (*expected)[pos - area.begin],
                 "image %d: data byte %llu is %u, the file gives %u", index,
                 static_cast<unsigned long long>(pos - area.begin), unsigned{after[pos]},
                 unsigned{(*expected)[pos - area.begin]});
    } else {
      FUZZ_CHECK(after[pos] == before[pos],
                 "replacing image %d changed byte %zu outside its data area", index, pos);
    }
  }
}

}  // namespace tessix::fuzz
