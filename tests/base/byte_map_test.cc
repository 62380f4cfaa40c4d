// Bytes through a table of 256: the vector ways give the byte loop's bytes
// for every byte value, at lengths and offsets around their 32 and 64-byte
// steps.
#include "base/byte_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace tessix {
namespace {

TEST(ByteMap, GivesTheTablesEntryForEveryByteAtEveryLength) {
  std::array<uint8_t, 256> table{};
  for (size_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 167 + 13) ^ 0x5A);
  std::vector<uint8_t> in(600);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + i / 256);
  for (size_t offset : {0U, 1U, 31U}) {
    for (size_t length :
         {0U, 1U, 31U, 32U, 33U, 63U, 64U, 65U, 127U, 128U, 129U, 255U, 256U, 511U}) {
      const std::span<const uint8_t> part = std::span(in).subspan(offset, length);
      std::vector<uint8_t> fast(length);
      std::vector<uint8_t> plain(length);
      mapBytes(part, table, fast);
      mapBytesPlain(part, table, plain);
      ASSERT_EQ(fast, plain) << "offset " << offset << ", length " << length;
      for (size_t i = 0; i < length; ++i) ASSERT_EQ(plain[i], table[part[i]]);
    }
  }
  // In place.
  std::vector<uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);
  mapBytes(all, table, all);
  EXPECT_EQ(all, std::vector<uint8_t>(table.begin(), table.end()));
}

}  // namespace
}  // namespace tessix
