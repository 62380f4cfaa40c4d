// The CRC-32 the undo journal sums its records with: zlib's, whatever the
// blocks the bytes pass in.
#include "base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string_view>
#include <vector>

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

// The fast way (where the processor has it) against zlib's own, on
// lengths around its block sizes and from every start.
TEST(Crc32, IsZlibsSumOnEveryLengthAndStart) {
  std::vector<uint8_t> bytes(3000);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  for (size_t start = 0; start < 17; ++start) {
    for (size_t length = 0; start + length <= bytes.size(); length += length < 300 ? 1 : 97) {
      const uint8_t* p = bytes.data() + start;
      const auto zlib = static_cast<uint32_t>(::crc32(0x1234567u, p, static_cast<uInt>(length)));
      ASSERT_EQ(crc32Of(std::span(p, length), 0x1234567u), zlib) << start << " " << length;
    }
  }
}

TEST(Crc32, CombinesSumsOfPartsSummedInAnyOrder) {
  const std::span<const uint8_t> all = bytesOf("123456789");
  for (size_t cut = 0; cut <= 9; ++cut) {
    EXPECT_EQ(crc32Combine(crc32Of(all.first(cut)), crc32Of(all.subspan(cut)), 9 - cut),
              0xCBF43926u)
        << cut;
  }
  // Past 32 bits of length: moving a sum past zeros in one step or in two
  // is the same, and differs from a move of another length.
  const uint64_t big = (uint64_t{1} << 32) + 12345;
  EXPECT_EQ(crc32Combine(0xCBF43926u, 0, big),
            crc32Combine(crc32Combine(0xCBF43926u, 0, big - 7), 0, 7));
  EXPECT_NE(crc32Combine(0xCBF43926u, 0, big), crc32Combine(0xCBF43926u, 0, big - 1));
}

// The sums of a build without zlib: the table and its combine against
// zlib's, over the same lengths, starts and cuts.
TEST(Crc32, TheTableWayIsZlibsSumAndCombine) {
  std::vector<uint8_t> bytes(1500);
  uint32_t x = 777;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  for (size_t start = 0; start < 5; ++start) {
    for (size_t length = 0; start + length <= bytes.size(); length += length < 40 ? 1 : 131) {
      const uint8_t* p = bytes.data() + start;
      const auto zlib = static_cast<uint32_t>(::crc32(0x89ABCDEu, p, static_cast<uInt>(length)));
      ASSERT_EQ(crc_detail::tableCrc(0x89ABCDEu, std::span(p, length)), zlib)
          << start << " " << length;
      const uint32_t a = crc32Of(std::span(bytes.data(), start));
      const uint32_t b = crc32Of(std::span(p, length));
      ASSERT_EQ(crc_detail::tableCombine(a, b, length),
                static_cast<uint32_t>(::crc32_combine(a, b, static_cast<z_off_t>(length))))
          << start << " " << length;
    }
  }
  const uint64_t big = (uint64_t{1} << 32) + 12345;
  EXPECT_EQ(crc_detail::tableCombine(0xCBF43926u, 0x1234u, big),
            crc32Combine(0xCBF43926u, 0x1234u, big));
}

}  // namespace
}  // namespace tessix
