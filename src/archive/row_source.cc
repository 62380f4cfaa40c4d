#include "archive/row_source.h"

#include "base/text_format.h"

namespace tessix {

std::string seeThroughProblem(const std::string& path, uint64_t count, uint32_t x, uint32_t y) {
  return strFormat("%s has %llu see-through pixels (first at x=%u, y=%u)", path.c_str(),
                   static_cast<unsigned long long>(count), x, y);
}

std::string noEntriesProblem() {
  return "the image has no palette entries to keep";
}

}  // namespace tessix
