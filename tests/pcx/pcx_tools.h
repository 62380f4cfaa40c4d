// The outside image tools the PCX tests run: finding them, and reading the
// PPM pictures they decode to. A test whose tool is missing is skipped (CI
// installs netpbm, ImageMagick, GraphicsMagick and Pillow).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pcx_file_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tessix::test {

// The program's path, from the system's own folders first (so that a
// look-alike elsewhere on PATH isn't taken), or "" when there is none.
inline std::string findTool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/"}) {
    const std::string path = dir + name;
    if (fileExists(path)) return path;
  }
  const char* pathVar = std::getenv("PATH");
  std::string dirs = pathVar ? pathVar : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string path = dirs.substr(start, end - start) + "/" + name;
    if (end > start && fileExists(path)) return path;
    start = end + 1;
  }
  return "";
}

// A Python 3 with Pillow, or "".
inline std::string pillowPython() {
  for (const std::string& python : {std::string("/usr/bin/python3"), findTool("python3")}) {
    if (python.empty() || !fileExists(python)) continue;
    ProgramRun run;
    run.args = {"-c", "import PIL.Image"};
    if (runProgram(python, run).exitStatus == 0) return python;
  }
  return "";
}

// Runs a tool and fails the test with its messages when it doesn't exit 0.
inline ::testing::AssertionResult runsOk(const std::string& program, std::vector<std::string> args) {
  ProgramRun run;
  run.args = std::move(args);
  run.timeoutSeconds = 60;
  const ProgramResult r = runProgram(program, run);
  if (r.exitStatus == 0) return ::testing::AssertionSuccess();
  std::string cmd = program;
  for (const std::string& a : run.args) cmd += " " + a;
  return ::testing::AssertionFailure() << cmd << " exited " << r.exitStatus << ": " << r.err << r.out;
}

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

// Reads a binary PPM (P6, maxval 255); an empty picture when it isn't one.
inline Picture readPpm(const std::vector<uint8_t>& bytes) {
  Picture pic;
  size_t pos = 0;
  auto skipSpace = [&] {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (bytes[pos] == ' ' || bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == '\t') {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&] {
    skipSpace();
    uint32_t v = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') v = v * 10 + (bytes[pos++] - '0');
    return v;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return pic;
  pos = 2;
  const uint32_t w = number(), h = number(), maxval = number();
  ++pos;  // the single whitespace byte before the samples
  if (maxval != 255 || pos + size_t{w} * h * 3 > bytes.size()) return pic;
  pic.width = w;
  pic.height = h;
  pic.rgb.assign(bytes.begin() + static_cast<ptrdiff_t>(pos),
                 bytes.begin() + static_cast<ptrdiff_t>(pos + size_t{w} * h * 3));
  return pic;
}

// Writes a binary PPM.
inline std::vector<uint8_t> ppmBytes(const Picture& pic) {
  const std::string head = "P6\n" + std::to_string(pic.width) + " " + std::to_string(pic.height) + "\n255\n";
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
    return ::testing::AssertionFailure() << "size " << got.width << "*" << got.height << ", want " << want.width
                                         << "*" << want.height;
  }
  for (size_t i = 0; i < want.rgb.size(); ++i) {
    if (got.rgb[i] != want.rgb[i]) {
      const size_t pixel = i / 3;
      return ::testing::AssertionFailure() << "pixel (" << pixel % want.width << ", " << pixel / want.width
                                           << ") channel " << i % 3 << ": " << int{got.rgb[i]} << ", want "
                                           << int{want.rgb[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tessix::test
