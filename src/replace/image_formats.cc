#include "replace/image_formats.h"

#include "base/fatal_error.h"
#include "bmp/bmp_output.h"
#include "bmp/bmp_row_source.h"
#include "pcx/pcx_output.h"
#include "pcx/pcx_row_source.h"
#include "replace/outcome_report.h"
#if TESSIX_HAVE_PNG
#include "png/png_output.h"
#include "png/png_row_source.h"
#endif

namespace tessix {

namespace {

// Each format's entry in a function of its own, so that each format's
// changes stay in its own lines.

ImageFormat bmpFormat() {
  ImageFormat f{};
  f.name = "BMP";
  f.extension = ".bmp";
  f.outputRefusal = bmpOutputRefusal;
  // Every BMP refusal needs the file's headers: the replace makes them.
  f.replaceRefusal = [](const BfaCatalog&, int) -> std::optional<Refusal> { return std::nullopt; };
  f.output = [](FormatState& state, const ImageTarget& target, Stream& archive, Stream& file,
                AllocationText& memory) {
    return bmpOutput(state.bmp, target, archive, file, memory, state.game);
  };
  f.openRows = [](FormatState& state, const ImageTarget& target, Stream& file, bool keep,
                  bool /*check*/, AllocationText& memory) {
    return openBmpRows(state.bmp, target, file, keep, memory, state.game != nullptr);
  };
  return f;
}

ImageFormat pcxFormat() {
  ImageFormat f{};
  f.name = "PCX";
  f.extension = ".pcx";
  f.outputRefusal = pcxOutputRefusal;
  f.replaceRefusal = pcxReplaceRefusal;
  f.output = [](FormatState& state, const ImageTarget& target, Stream& archive, Stream& file,
                AllocationText& memory) {
    return pcxOutput(state.pcx, target, archive, file, memory, state.game);
  };
  f.openRows = [](FormatState& state, const ImageTarget& target, Stream& file, bool keep,
                  bool /*check*/, AllocationText& memory) {
    return openPcxRows(state.pcx, target, file, keep, memory, state.game != nullptr);
  };
  return f;
}

#if TESSIX_HAVE_PNG

ImageFormat pngFormat() {
  ImageFormat f{};
  f.name = "PNG";
  f.extension = ".png";
  f.outputRefusal = pngOutputRefusal;
  f.replaceRefusal = pngReplaceRefusal;
  // The table's signature: the other formats' outputs write their state.
  // cppcheck-suppress constParameter
  f.output = [](FormatState& state, const ImageTarget& target, Stream& archive, Stream& file,
                AllocationText& memory) {
    return pngOutput(target, archive, file, memory, state.game);
  };
  // A check run makes no file: an interlaced file's rows are put together
  // in memory then, not in a rows file beside it.
  f.openRows = [](FormatState& state, const ImageTarget& target, Stream& file, bool keep,
                  bool check, AllocationText& memory) {
    return openPngRows(target, file, check ? nullptr : state.fs, keep, memory, PNG_BAND_BYTES,
                       state.game != nullptr);
  };
  return f;
}

#else

// Without libspng every image is refused, before any file is touched.
ImageFormat pngFormat() {
  const auto sorry = [](const BfaCatalog&, int) -> std::optional<Refusal> {
    return Refusal(RefusalCause::Unsupported, kNoPngSupport, true);
  };
  ImageFormat f{};
  f.name = "PNG";
  f.extension = ".png";
  f.outputRefusal = sorry;
  f.replaceRefusal = sorry;
  f.output = [](FormatState&, const ImageTarget&, Stream&, Stream&,
                AllocationText&) -> std::optional<Refusal> {
    return Refusal(RefusalCause::Unsupported, kNoPngSupport, true);
  };
  f.openRows = [](FormatState&, const ImageTarget&, Stream&, bool, bool,
                  AllocationText&) -> std::unique_ptr<RowSource> {
    throw ImageRefused(Refusal(RefusalCause::Unsupported, kNoPngSupport, true));
  };
  return f;
}

#endif

}  // namespace

const ImageFormat& imageFormat(Format format) {
  static const ImageFormat bmp = bmpFormat();
  static const ImageFormat pcx = pcxFormat();
  static const ImageFormat png = pngFormat();
  switch (format) {
    case Format::Bmp:
      break;
    case Format::Pcx:
      return pcx;
    case Format::Png:
      return png;
  }
  return bmp;
}

}  // namespace tessix
