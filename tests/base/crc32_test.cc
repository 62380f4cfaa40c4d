// The CRC-32 the undo journal sums its records with: zlib's, whatever the
// blocks the bytes pass in.
#include "base/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tessix {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, IsTheStandardSumInAnySteps) {
  // The check value of CRC-32 (ISO-HDLC), as zlib, PNG and ZIP use it.
  EXPECT_EQ(crc32Of(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32Of(bytesOf("")), 0u);
  for (size_t cut = 0; cut <= 9; ++cut) {
    const std::span<const uint8_t> all = bytesOf("123456789");
    EXPECT_EQ(crc32Of(all.subspan(cut), crc32Of(all.first(cut))), 0xCBF43926u) << cut;
  }
}

}  // namespace
}  // namespace tessix
