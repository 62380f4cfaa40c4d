/*
 * Formats its arguments into one message and throws it as a FatalError.
 */
#include "fatal_error.h"

#include "text_format.h"

namespace tessix {

void errExit(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = strFormatV(fmt, args);
  va_end(args);
  throw FatalError(message);
}

}  // namespace tessix
