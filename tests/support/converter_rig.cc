/*
 * Runs one format's output or replace on an image of an archive held in memory and keeps what came
 * of it for the caller to read. Both go through the same jobs_, so what a format keeps from one
 * image is there for the next, and both empty status_ and fatal_ first, so these speak of the
 * latest run alone.
 */
#include "support/converter_rig.h"

#include "archive/image_names.h"
#include "base/fatal_error.h"
#include "replace/outcome_report.h"

namespace tessix::test {

// archive_ is declared before original_, so it copies the bytes before original_ takes them by
// move; swapping the two members would leave archive_ a moved-from vector.
ConverterRig::ConverterRig(Bytes archive, Format format_, std::string imagePath_)
    : format(format_),
      imagePath(std::move(imagePath_)),
      archive_(archive),
      original_(std::move(archive)) {
  bfaGetData(catalog_, archive_);
  fixCatalogNames(catalog_);
  const size_t slash = imagePath.rfind('/');
  if (slash != std::string::npos) files_.addDirectory(imagePath.substr(0, slash));
}

ConverterRig::ConverterRig(const gen::GenArchive& archive, Format format_)
    : ConverterRig(gen::buildArchive(archive), format_,
                   format_ == Format::Bmp   ? "dir/image.bmp"
                   : format_ == Format::Pcx ? "img/FILE.pcx"
                                            : "img/FILE.png") {}

Bytes ConverterRig::output(int index) {
  MemoryStream file;
  status_.clear();
  fatal_.clear();
  try {
    const ImageOutcome outcome = jobs_.output(format, target(index), archive_, file);
    if (outcome.kind != OutcomeKind::Output) status_ = outcome.text;
  } catch (const FatalError& e) {
    fatal_ = e.what();
  }
  // After a fatal error these are the bytes written up to it.
  return file.bytes();
}

std::string ConverterRig::replace(int index, Bytes fileBytes) {
  MemoryStream file(std::move(fileBytes));
  status_.clear();
  fatal_.clear();
  // A fatal error skips the assignment below, so without this reset outcome() would still give the
  // result of the replace before.
  outcome_ = ImageOutcome{};
  try {
    outcome_ = jobs_.replace(format, target(index),
                             ReplaceInto{archive_, nullptr, keepPalette, check}, file);
    status_ = outcome_.text;
  } catch (const FatalError& e) {
    fatal_ = e.what();
    return "FATAL: " + fatal_;
  }
  return status_;
}

std::string ConverterRig::replaceFatal(int index, Bytes file) {
  replace(index, std::move(file));
  return fatal_;
}

Bytes ConverterRig::palette(int index) {
  const auto from = static_cast<std::ptrdiff_t>(palOff(index));
  return Bytes(bytes().begin() + from, bytes().begin() + from + 4 * rec(index).palEntries);
}

Bytes ConverterRig::pixels(int index) {
  const auto from = static_cast<std::ptrdiff_t>(pixOff(index));
  const auto len = static_cast<std::ptrdiff_t>(size_t{rec(index).lineLen} * rec(index).ySize);
  return Bytes(bytes().begin() + from, bytes().begin() + from + len);
}

void ConverterRig::changePixels(int index) {
  const uint64_t from = pixOff(index);
  const uint64_t to = from + uint64_t{rec(index).lineLen} * rec(index).ySize;
  // XOR with 0xFF changes a byte whatever its value, 0x3C to 0xC3 for one, and a second call
  // restores it.
  for (uint64_t at = from; at < to; ++at) bytes()[at] ^= 0xFF;
}

std::optional<std::string> refusalText(Mode mode, const BfaCatalog& catalog, int index,
                                       const std::optional<Refusal>& refusal) {
  if (!refusal) return std::nullopt;
  return refusedOutcome(mode, catalog, index, *refusal).text;
}

}  // namespace tessix::test
