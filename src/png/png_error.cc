/*
 * Maps libspng's codes to a PngProblem, and a PngError to the words that callers put into their
 * messages. PngReader::fail() goes through the first mapping and adds the detail that the second
 * one prints.
 */
#include "png/png_error.h"

#include <spng.h>

#include "base/text_format.h"
#include "png/png_limits.h"

namespace tessix {

std::string pngErrorText(const PngError& error) {
  switch (error.problem) {
    case PngProblem::NotPng:
      return "it is not a PNG file (" + error.detail + ")";
    case PngProblem::CrcWrong:
      return "a chunk's CRC is wrong";
    case PngProblem::EndsEarly:
      return "it ends before IEND";
    case PngProblem::Damaged:
      return "it is damaged: " + error.detail;
    case PngProblem::TwoPlte:
      return "two PLTE chunks";
    case PngProblem::TooManyChunks:
      // Built from the limits the reader gives libspng, so text and limit agree: 4 MiB prints as
      // 4096 KiB.
      return strFormat("its chunks besides the image need more than %u KiB or number more than %u",
                       static_cast<unsigned>(PNG_CHUNK_CACHE_LIMIT / 1024),
                       static_cast<unsigned>(PNG_CHUNK_COUNT_LIMIT));
    case PngProblem::WriteFailed:
      return "writing failed";
    case PngProblem::Refused:
      return "PNG can't hold this image: " + error.detail;
  }
  // Reached only by a value that is none of the enumerators, since each case above returns.
  return error.detail;
}

PngProblem pngProblemOfCode(int spngCode) {
  switch (spngCode) {
    case SPNG_IO_EOF:
    // PngReader::readBytes also returns this at a second PLTE, but fail() tests for that before it
    // asks here.
    case SPNG_IO_ERROR:
      return PngProblem::EndsEarly;
    case SPNG_ESIGNATURE:
      return PngProblem::NotPng;
    case SPNG_ECHUNK_CRC:
      return PngProblem::CrcWrong;
    case SPNG_ECHUNK_LIMITS:
      return PngProblem::TooManyChunks;
    default:
      return PngProblem::Damaged;
  }
}

}  // namespace tessix
