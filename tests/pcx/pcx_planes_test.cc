// Splitting 24-bit pixels into PCX planes and joining them back, at every
// pixel count around the 16-pixel steps of the fast path: byte k of pixel i
// is byte i of plane k, and nothing beyond a plane's pixels is touched.
#include "pcx/pcx_planes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessix {
namespace {

TEST(PcxPlanes, SplitAndJoinMoveEveryByteToItsPlace) {
  std::vector<size_t> counts;
  for (size_t n = 0; n <= 70; ++n) counts.push_back(n);
  counts.push_back(1024);
  counts.push_back(21845);
  for (const size_t pixels : counts) {
    SCOPED_TRACE(pixels);
    const size_t stride = pixels + 3;  // room the planes don't fill
    std::vector<uint8_t> row(3 * pixels);
    for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<uint8_t>(j * 7 + j / 251);
    std::vector<uint8_t> planes(3 * stride, 0xEE);
    pcxSplitPlanes(row, planes, stride);
    for (size_t k = 0; k < 3; ++k) {
      for (size_t i = 0; i < pixels; ++i) ASSERT_EQ(planes[k * stride + i], row[3 * i + k]);
      for (size_t i = pixels; i < stride; ++i)
        ASSERT_EQ(planes[k * stride + i], 0xEE) << "beyond plane " << k;
    }
    std::vector<uint8_t> back(3 * pixels + 2, 0xEE);
    pcxJoinPlanes(planes, stride, std::span(back).first(3 * pixels));
    ASSERT_TRUE(std::equal(row.begin(), row.end(), back.begin()));
    ASSERT_EQ(back[3 * pixels], 0xEE);
    ASSERT_EQ(back[3 * pixels + 1], 0xEE);
  }
}

}  // namespace
}  // namespace tessix
