// Running the outside image tools the PCX tests use (found by
// support/external_tools.h), and the pictures they decode to (read by
// support/pnm_reader.h). A test whose tool is missing is skipped (CI
// installs netpbm, ImageMagick, GraphicsMagick and Pillow).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcx_file_builder.h"
#include "support/external_tools.h"
#include "support/pnm_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace tessix::test {

// Runs a Pillow script with the given arguments.
inline ::testing::AssertionResult runPillow(const std::string& python, const std::string& script,
                                            std::vector<std::string> args) {
  args.insert(args.begin(), {"-c", script});
  return runsOk(python, std::move(args));
}

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first, three bytes a pixel
};

// The picture of a netpbm file of 8-bit samples (a PPM, or the grey and
// bitmap formats as grey RGB); an empty picture when the bytes hold none.
inline Picture readPpm(const std::vector<uint8_t>& bytes) {
  Picture pic;
  const std::optional<PnmImage> pnm = parsePnm(bytes);
  if (!pnm || pnm->maxval != 255) return pic;
  pic.width = pnm->width;
  pic.height = pnm->height;
  for (const uint32_t sample : pnm->rgb) pic.rgb.push_back(static_cast<uint8_t>(sample));
  return pic;
}

// Writes a binary PPM.
inline std::vector<uint8_t> ppmBytes(const Picture& pic) {
  const std::string head =
      "P6\n" + std::to_string(pic.width) + " " + std::to_string(pic.height) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), pic.rgb.begin(), pic.rgb.end());
  return out;
}

// The picture an image shows: top row first; 8-bit through its palette,
// 24-bit with stored byte 0 as red.
inline Picture pictureOf(ConverterRig& fx, int index) {
  const RecHdr& rec = fx.rec(index);
  const Bytes pal = fx.palette(index);
  const Bytes pix = fx.pixels(index);
  Picture pic;
  pic.width = rec.xSize;
  pic.height = rec.ySize;
  for (size_t y = rec.ySize; y-- > 0;) {
    for (size_t x = 0; x < rec.xSize; ++x) {
      for (size_t c = 0; c < 3; ++c) {
        if (rec.bitsPerPixel == 8) {
          const size_t e = pix[y * rec.lineLen + x];
          pic.rgb.push_back(e < rec.palEntries ? pal[4 * e + c] : 0);
        } else {
          pic.rgb.push_back(pix[y * rec.lineLen + 3 * x + c]);
        }
      }
    }
  }
  return pic;
}

inline ::testing::AssertionResult samePicture(const Picture& got, const Picture& want) {
  if (got.width != want.width || got.height != want.height) {
    return ::testing::AssertionFailure() << "size " << got.width << "*" << got.height << ", want "
                                         << want.width << "*" << want.height;
  }
  for (size_t i = 0; i < want.rgb.size(); ++i) {
    if (got.rgb[i] != want.rgb[i]) {
      const size_t pixel = i / 3;
      return ::testing::AssertionFailure()
             << "pixel (" << pixel % want.width << ", " << pixel / want.width << ") channel "
             << i % 3 << ": " << int{got.rgb[i]} << ", want " << int{want.rgb[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tessix::test
