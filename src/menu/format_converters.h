// The BMP, PCX and PNG converters as the menu reaches them, each with the
// state its format keeps from one image to the next. Each reaches its
// format's entry in the format table; a replace goes through the one
// replace driver.
#pragma once

#include "bmp/bmp_headers.h"
#include "menu/image_converter.h"
#include "pcx/pcx_header.h"
#include "platform/file_system.h"
#include "replace/image_formats.h"

namespace tessix {

// One format's converters through its table entry.
class FormatConverter : public ImageConverter {
 public:
  std::optional<Refusal> outputRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> replaceRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> output(const ImageJob& job, Stream& imageFile) override;
  ImageOutcome replace(const ImageJob& job, Stream& imageFile) override;

 protected:
  explicit FormatConverter(Format format) : format_(format) {}

  Format format_;
  FormatState state_;
};

class BmpConverter final : public FormatConverter {
 public:
  BmpConverter() : FormatConverter(Format::Bmp) {}
  BmpHeaders& headers() { return state_.bmp; }
};

class PcxConverter final : public FormatConverter {
 public:
  PcxConverter() : FormatConverter(Format::Pcx) {}
  PcxHdr& header() { return state_.pcx; }
};

class PngConverter final : public FormatConverter {
 public:
  // `fs` makes the temporary file an interlaced file is put together in.
  explicit PngConverter(FileSystem& fs) : FormatConverter(Format::Png) { state_.fs = &fs; }
};

}  // namespace tessix
