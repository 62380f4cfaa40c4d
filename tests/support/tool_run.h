// Running the outside tools of interoperability tests (netpbm, Pillow,
// ImageMagick) as test steps, and the hex text Pillow's scripts print.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace tessix::test {

// Runs a tool and fails the test with its messages when it doesn't exit 0;
// its standard output goes to `out` when one is given.
inline ::testing::AssertionResult runsOk(const std::string& program, std::vector<std::string> args,
                                         std::string* out = nullptr) {
  ProgramRun run;
  run.args = std::move(args);
  run.timeoutSeconds = 60;
  const ProgramResult r = runProgram(program, run);
  if (r.exitStatus != 0) {
    std::string cmd = program;
    for (const std::string& a : run.args) cmd += " " + a;
    return ::testing::AssertionFailure()
           << cmd << " exited " << r.exitStatus << ": " << r.err << r.out;
  }
  if (out != nullptr) *out = r.out;
  return ::testing::AssertionSuccess();
}

// Bytes as lower-case hex digits, as Python's bytes.hex() prints them.
inline std::string hexText(std::span<const uint8_t> bytes) {
  std::string out;
  for (const uint8_t b : bytes) {
    out += "0123456789abcdef"[b >> 4];
    out += "0123456789abcdef"[b & 15];
  }
  return out;
}

// A Pillow script that prints "WIDTH HEIGHT\n" and the picture of the file
// it is given as RGB bytes, top row first.
inline constexpr const char* kPillowDecode =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "im.load()\n"
    "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.convert('RGB').tobytes())\n";

}  // namespace tessix::test
