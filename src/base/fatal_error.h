// The two ways out of an image's road. errExit throws FatalError, the one
// way to fail fatally; it unwinds to main, whose destructors on the way
// release row buffers, flush and close files and restore the terminal; main
// then prints "\nError: <message>\n" and exits 1. refuse throws
// ImageRefused: this image is refused, and the run goes on.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/image_outcome.h"

namespace tessix {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// Ends the run early with a given exit status (the usage screen ends with 0).
class RunEnded {
 public:
  explicit RunEnded(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Formats the message like printf and throws FatalError with it.
[[noreturn, gnu::format(printf, 1, 2)]] void errExit(const char* fmt, ...);

// "This image is refused", raised by a format while it opens an image file
// or reads its rows, or by the replace driver. Only the driver (and the
// output road) catches it, and makes it the image's outcome: a refusal; or,
// for a damaged file in a real run, or for any refusal once the archive is
// being written, the fatal error. It is no FatalError: one that escaped
// would end the run as an unexpected failure, not pass for a fatal error.
class ImageRefused : public std::exception {
 public:
  explicit ImageRefused(Refusal refusal) : refusal_(std::move(refusal)) {}
  const Refusal& refusal() const { return refusal_; }
  const char* what() const noexcept override { return refusal_.problem.c_str(); }

 private:
  Refusal refusal_;
};

// Throws ImageRefused for `problem` (the text after "NOT replaced: NAME - ").
[[noreturn]] void refuse(RefusalCause cause, std::string problem);
// Throws ImageRefused for a file cut short or damaged: refused with
// `problem` in a check run, and in a real run the fatal error the format
// has always ended it with, formatted like printf ("bmpReplace() Reading
// BMP Info Header from file: %s").
[[noreturn, gnu::format(printf, 2, 3)]] void refuseDamaged(std::string problem,
                                                           const char* fatalFmt, ...);

}  // namespace tessix
