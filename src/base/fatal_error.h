// The one way to fail fatally. errExit throws FatalError; it unwinds to main,
// whose destructors on the way release row buffers, flush and close files and
// restore the terminal; main then prints "\nError: <message>\n" and exits 1.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tessix {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// A fatal error that lies in an image file (not a BMP file, cut short): a
// real replace ends the run with it, a check run reports `problem` ("PATH
// is not a BMP file (it holds a PNG image)") as the image's refusal and
// goes on to the next image.
class ImageFileError : public FatalError {
 public:
  ImageFileError(const std::string& message, std::string problem)
      : FatalError(message), problem_(std::move(problem)) {}
  const std::string& problem() const { return problem_; }

 private:
  std::string problem_;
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

// As errExit, for a fault of the image file: throws ImageFileError with the
// message and `problem`.
[[noreturn, gnu::format(printf, 2, 3)]] void fileErrExit(const std::string& problem,
                                                         const char* fmt, ...);

}  // namespace tessix
