#include "menu/format_converters.h"

#include "bmp/bmp_output.h"
#include "bmp/bmp_replace.h"
#include "pcx/pcx_output.h"
#include "pcx/pcx_replace.h"
#if TESSIX_HAVE_PNG
#include "png/png_output.h"
#include "png/png_replace.h"
#endif

namespace tessix {

std::optional<std::string> BmpConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return bmpOutputRefusal(catalog, index);
}

// Every BMP refusal needs the file's headers: bmpReplace makes them.
std::optional<std::string> BmpConverter::replaceRefusal(const BfaCatalog& /*catalog*/,
                                                        int /*index*/) {
  return std::nullopt;
}

std::optional<std::string> BmpConverter::output(const ImageJob& job, Stream& imageFile) {
  return bmpOutput(headers_, job, imageFile);
}

std::string BmpConverter::replace(const ImageJob& job, Stream& imageFile) {
  return bmpReplace(headers_, job, imageFile);
}

std::optional<std::string> PcxConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return pcxOutputRefusal(catalog, index);
}

std::optional<std::string> PcxConverter::replaceRefusal(const BfaCatalog& catalog, int index) {
  return pcxReplaceRefusal(catalog, index);
}

std::optional<std::string> PcxConverter::output(const ImageJob& job, Stream& imageFile) {
  return pcxOutput(header_, job, imageFile);
}

std::string PcxConverter::replace(const ImageJob& job, Stream& imageFile) {
  return pcxReplace(header_, job, imageFile);
}

#if TESSIX_HAVE_PNG

std::optional<std::string> PngConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return pngOutputRefusal(catalog, index);
}

std::optional<std::string> PngConverter::replaceRefusal(const BfaCatalog& catalog, int index) {
  return pngReplaceRefusal(catalog, index);
}

std::optional<std::string> PngConverter::output(const ImageJob& job, Stream& imageFile) {
  return pngOutput(job, imageFile);
}

std::string PngConverter::replace(const ImageJob& job, Stream& imageFile) {
  return pngReplace(job, imageFile, fs_);
}

#else

std::optional<std::string> PngConverter::outputRefusal(const BfaCatalog& /*catalog*/,
                                                       int /*index*/) {
  return kNoPngSupport;
}

std::optional<std::string> PngConverter::replaceRefusal(const BfaCatalog& /*catalog*/,
                                                        int /*index*/) {
  return kNoPngSupport;
}

std::optional<std::string> PngConverter::output(const ImageJob& /*job*/, Stream& /*imageFile*/) {
  return kNoPngSupport;
}

std::string PngConverter::replace(const ImageJob& /*job*/, Stream& /*imageFile*/) {
  return kNoPngSupport;
}

#endif

}  // namespace tessix
