// The BMP, PCX and PNG converters as the menu reaches them, each with the
// state its format keeps from one image to the next.
#pragma once

#include "bmp/bmp_headers.h"
#include "menu/image_converter.h"
#include "pcx/pcx_header.h"
#include "platform/file_system.h"
#include "replace/image_formats.h"

namespace tessix {

class BmpConverter final : public ImageConverter {
 public:
  std::optional<Refusal> outputRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> replaceRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> output(const ImageJob& job, Stream& imageFile) override;
  ImageOutcome replace(const ImageJob& job, Stream& imageFile) override;

  BmpHeaders& headers() { return headers_; }

 private:
  BmpHeaders headers_;
};

class PcxConverter final : public ImageConverter {
 public:
  std::optional<Refusal> outputRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> replaceRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> output(const ImageJob& job, Stream& imageFile) override;
  ImageOutcome replace(const ImageJob& job, Stream& imageFile) override;

  PcxHdr& header() { return header_; }

 private:
  PcxHdr header_;
};

class PngConverter final : public ImageConverter {
 public:
  // `fs` makes the temporary file an interlaced file is put together in.
  explicit PngConverter(FileSystem& fs) : fs_(fs) {}

  std::optional<Refusal> outputRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> replaceRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<Refusal> output(const ImageJob& job, Stream& imageFile) override;
  ImageOutcome replace(const ImageJob& job, Stream& imageFile) override;

 private:
  FileSystem& fs_;
};

}  // namespace tessix
