// Telling a file's format from its first bytes, for messages that say what
// a file holds instead of what tessix looked for.
#include "base/file_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes bmpHead(uint32_t infoSize) {
  Bytes b{'B', 'M', 0x36, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(infoSize >> (8 * i)));
  return b;
}

TEST(FileKind, SignaturesOfCommonFormats) {
  const std::vector<std::pair<Bytes, std::string>> cases{
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}, "it holds a PNG image"},
      {bmpHead(40), "it holds a BMP image"},
      {bmpHead(12), "it holds a BMP image"},       // OS/2 1.x
      {bmpHead(124), "it holds a BMP image"},      // version 5
      {{'B', 'M', 0x36}, "it holds a BMP image"},  // too short to say more
      {{10, 5, 1, 8, 0, 0}, "it holds a PCX image"},
      {{10, 0, 0, 1}, "it holds a PCX image"},
      {{0xFF, 0xD8, 0xFF, 0xE1}, "it holds a JPEG image"},
      {text("GIF89a\x01\x00"s), "it holds a GIF image"},
      {text("GIF87a"), "it holds a GIF image"},
      {{'I', 'I', 42, 0, 8, 0, 0, 0}, "it holds a TIFF image"},
      {{'M', 'M', 0, 42, 0, 0, 0, 8}, "it holds a TIFF image"},
      {text("RIFF\x10\x00\x00\x00WEBPVP8 "s), "it holds a WebP image"},
      {text("qoif\x00\x00\x00\x10"s), "it holds a QOI image"},
  };
  for (const auto& [head, want] : cases) EXPECT_EQ(fileKindText(head), want) << want;
}

// Near misses say their bytes: they are not what the signature's first
// letters suggest.
TEST(FileKind, OtherBytesAreShownInHex) {
  const std::vector<std::pair<Bytes, std::string>> cases{
      {text("<!DOCTYPE html>"), "its first bytes are 3C 21 44 4F"},
      {bmpHead(41), "its first bytes are 42 4D 36 04"},    // "BM" with no BMP header size
      {{10, 7, 1, 8}, "its first bytes are 0A 07 01 08"},  // no PCX version 7
      {{10, 5, 2, 8}, "its first bytes are 0A 05 02 08"},  // no PCX encoding 2
      {{10, 10, 10}, "its first bytes are 0A 0A 0A"},      // blank lines of a text file
      {text("RIFF\x10\x00\x00\x00WAVE"s), "its first bytes are 52 49 46 46"},
      {text("GIF90a"), "its first bytes are 47 49 46 39"},
      {{0x89, 'P', 'N', 'G'}, "its first bytes are 89 50 4E 47"},  // cut in the signature
      {{0x00}, "its first byte is 00"},
      {{}, "it is empty"},
  };
  for (const auto& [head, want] : cases) EXPECT_EQ(fileKindText(head), want) << want;
}

TEST(FileKind, NamesForMessages) {
  EXPECT_EQ(fileKindOf(text("qoif")), FileKind::Qoi);
  EXPECT_STREQ(fileKindName(FileKind::WebP), "WebP");
  EXPECT_STREQ(fileKindName(FileKind::Jpeg), "JPEG");
  EXPECT_STREQ(fileKindName(FileKind::Unknown), "");
}

}  // namespace
}  // namespace tessix
