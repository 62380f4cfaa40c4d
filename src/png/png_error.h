// What went wrong reading or writing a PNG file, as a value: the converters
// turn it into their messages ("Reading PNG file: PATH (a chunk's CRC is
// wrong)") or, in a check run, into a refusal.
#pragma once

#include <string>

namespace tessix {

enum class PngProblem {
  NotPng,         // the file doesn't start with the PNG signature
  CrcWrong,       // a chunk's CRC doesn't match (any chunk, ancillary ones too)
  EndsEarly,      // the file ends before IEND
  Damaged,        // anything else a decoder rejects: bad header fields, bad
                  // image data, chunks out of order (detail says what)
  TwoPlte,        // a second PLTE chunk (libspng would take it)
  TooManyChunks,  // its other chunks need more memory than tessix gives them
  WriteFailed,    // the stream took fewer bytes than written
  Refused,        // the writer was given an image PNG can't hold (a bug)
};

struct PngError {
  PngProblem problem = PngProblem::Damaged;
  // NotPng: what the file holds instead (fileKindText); Damaged, Refused:
  // the library's words for it; empty otherwise.
  std::string detail;
};

// The problem in words for a message's parentheses: "it is not a PNG file
// (it holds a BMP image)", "a chunk's CRC is wrong", "it ends before IEND",
// "it is damaged: invalid filter", "two PLTE chunks", and so on.
std::string pngErrorText(const PngError& error);

// The problem libspng's error code stands for (libspng's SPNG_ codes).
PngProblem pngProblemOfCode(int spngCode);

}  // namespace tessix
