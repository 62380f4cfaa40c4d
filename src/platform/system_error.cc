#include "platform/system_error.h"

#include <cstring>

namespace tessix {

// tessix is one thread: strerror's shared buffer is read before the next call.
std::string errnoText(int code) {
  return std::strerror(code);
}

}  // namespace tessix
