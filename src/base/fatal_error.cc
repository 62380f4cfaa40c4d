#include "base/fatal_error.h"

#include "base/text_format.h"

namespace tessix {

// printf-style on purpose: the format attribute lets the compiler check every
// call's arguments against its format.
void errExit(const char* fmt, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, fmt);
  std::string message = strFormatV(fmt, args);
  va_end(args);
  throw FatalError(message);
}

void refuse(RefusalCause cause, std::string problem) {
  throw ImageRefused(Refusal(cause, std::move(problem)));
}

void refuseDamaged(std::string problem, const char* fatalFmt, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, fatalFmt);
  std::string fatal = strFormatV(fatalFmt, args);
  va_end(args);
  throw ImageRefused(Refusal(RefusalCause::Damaged, std::move(problem), false, std::move(fatal)));
}

}  // namespace tessix
