/*
 * Forwards the menu's calls to the BMP and PCX functions, adding no checks of its own. Each
 * converter passes one header member to both output and replace, so what a replace leaves in it is
 * there for the next output. The order in which images are handled can therefore matter.
 */
#include "menu/format_converters.h"

#include "bmp/bmp_output.h"
#include "bmp/bmp_replace.h"
#include "pcx/pcx_output.h"
#include "pcx/pcx_replace.h"

namespace tessix {

std::optional<std::string> BmpConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return bmpOutputRefusal(catalog, index);
}

// Every BMP refusal needs the file's headers: bmpReplace makes them.
std::optional<std::string> BmpConverter::replaceRefusal(const BfaCatalog& /*catalog*/,
                                                        int /*index*/) {
  // Nothing here only lets the run go on to the file; replace can still return a "NOT replaced:
  // ..." text.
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

}  // namespace tessix
