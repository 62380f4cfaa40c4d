// Out of memory, told as it always has been: the road an image takes
// (output, replace) catches std::bad_alloc once, and ends the run with the
// text of what it was allocating then, which names the function and the
// size: "pcxReplace() Mallocing bytesPerLine(320) for PCX->BFA I/O". Each
// place that allocates a row's buffers labels them with an Allocating; the
// road lends its AllocationText to every part that allocates for it.
#pragma once

#include <string>

namespace tessix {

// What one road is allocating now; empty when nothing is labelled.
class AllocationText {
 public:
  const std::string& text() const { return text_; }

 private:
  friend class Allocating;
  std::string text_;
};

// Labels the allocations made while it lives. When it ends, the label
// before it is back (labels nest), unless an exception is on its way out:
// then the label stays, so that the road's catch reads the label of the
// allocation that failed. Made once an image (once a pass), never a row.
class Allocating {
 public:
  [[gnu::format(printf, 3, 4)]] Allocating(AllocationText& road, const char* fmt, ...);
  Allocating(AllocationText& road, std::string text);
  ~Allocating();
  Allocating(const Allocating&) = delete;
  Allocating& operator=(const Allocating&) = delete;

 private:
  AllocationText& road_;
  std::string previous_;
  int exceptions_;  // on their way out when it was made
};

}  // namespace tessix
