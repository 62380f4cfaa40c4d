// The BMP and PCX converters as the menu reaches them, each with the state
// its format keeps from one image to the next.
#pragma once

#include "bmp/bmp_headers.h"
#include "menu/image_converter.h"
#include "pcx/pcx_header.h"

namespace tessix {

class BmpConverter final : public ImageConverter {
 public:
  std::optional<std::string> outputRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<std::string> replaceRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<std::string> output(const ImageJob& job, Stream& imageFile) override;
  std::string replace(const ImageJob& job, Stream& imageFile) override;

  BmpHeaders& headers() { return headers_; }

 private:
  BmpHeaders headers_;
};

class PcxConverter final : public ImageConverter {
 public:
  std::optional<std::string> outputRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<std::string> replaceRefusal(const BfaCatalog& catalog, int index) override;
  std::optional<std::string> output(const ImageJob& job, Stream& imageFile) override;
  std::string replace(const ImageJob& job, Stream& imageFile) override;

  PcxHdr& header() { return header_; }

 private:
  PcxHdr header_;
};

}  // namespace tessix
