#include "menu/format_converters.h"

#include "bmp/bmp_output.h"
#include "bmp/bmp_replace.h"
#include "pcx/pcx_output.h"
#include "pcx/pcx_replace.h"
#if TESSIX_HAVE_PNG
#include "png/png_output.h"
#include "png/png_replace.h"
#else
#include "replace/outcome_report.h"
#endif

namespace tessix {

std::optional<Refusal> BmpConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return bmpOutputRefusal(catalog, index);
}

// Every BMP refusal needs the file's headers: bmpReplace makes them.
std::optional<Refusal> BmpConverter::replaceRefusal(const BfaCatalog& /*catalog*/, int /*index*/) {
  return std::nullopt;
}

std::optional<Refusal> BmpConverter::output(const ImageJob& job, Stream& imageFile) {
  return bmpOutput(headers_, job, imageFile);
}

ImageOutcome BmpConverter::replace(const ImageJob& job, Stream& imageFile) {
  return bmpReplace(headers_, job, imageFile);
}

std::optional<Refusal> PcxConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return pcxOutputRefusal(catalog, index);
}

std::optional<Refusal> PcxConverter::replaceRefusal(const BfaCatalog& catalog, int index) {
  return pcxReplaceRefusal(catalog, index);
}

std::optional<Refusal> PcxConverter::output(const ImageJob& job, Stream& imageFile) {
  return pcxOutput(header_, job, imageFile);
}

ImageOutcome PcxConverter::replace(const ImageJob& job, Stream& imageFile) {
  return pcxReplace(header_, job, imageFile);
}

#if TESSIX_HAVE_PNG

std::optional<Refusal> PngConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return pngOutputRefusal(catalog, index);
}

std::optional<Refusal> PngConverter::replaceRefusal(const BfaCatalog& catalog, int index) {
  return pngReplaceRefusal(catalog, index);
}

std::optional<Refusal> PngConverter::output(const ImageJob& job, Stream& imageFile) {
  return pngOutput(job, imageFile);
}

ImageOutcome PngConverter::replace(const ImageJob& job, Stream& imageFile) {
  return pngReplace(job, imageFile, fs_);
}

#else

namespace {
Refusal noPngSupport() {
  return Refusal{RefusalCause::Unsupported, kNoPngSupport, true};
}
}  // namespace

std::optional<Refusal> PngConverter::outputRefusal(const BfaCatalog& /*catalog*/, int /*index*/) {
  return noPngSupport();
}

std::optional<Refusal> PngConverter::replaceRefusal(const BfaCatalog& /*catalog*/, int /*index*/) {
  return noPngSupport();
}

std::optional<Refusal> PngConverter::output(const ImageJob& /*job*/, Stream& /*imageFile*/) {
  return noPngSupport();
}

ImageOutcome PngConverter::replace(const ImageJob& job, Stream& /*imageFile*/) {
  return refusedOutcome(Mode::Replace, job.catalog, job.index, noPngSupport(), job.check);
}

#endif

}  // namespace tessix
