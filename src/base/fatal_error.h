// The one way to fail fatally. errExit throws FatalError; it unwinds to main,
// whose destructors on the way release row buffers, flush and close files and
// restore the terminal; main then prints "\nError: <message>\n" and exits 1.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace tessix
