#include "base/out_of_memory.h"

#include <cstdarg>
#include <exception>
#include <utility>

#include "base/text_format.h"

namespace tessix {

// printf-style on purpose: the format attribute lets the compiler check every
// label's arguments against its format.
Allocating::Allocating(AllocationText& road, const char* fmt, ...)  // NOLINT(cert-dcl50-cpp)
    : road_(road), previous_(road.text_), exceptions_(std::uncaught_exceptions()) {
  va_list args;
  va_start(args, fmt);
  road_.text_ = strFormatV(fmt, args);
  va_end(args);
}

Allocating::Allocating(AllocationText& road, std::string text)
    : road_(road), previous_(road.text_), exceptions_(std::uncaught_exceptions()) {
  road_.text_ = std::move(text);
}

Allocating::~Allocating() {
  if (std::uncaught_exceptions() == exceptions_) road_.text_ = std::move(previous_);
}

}  // namespace tessix
