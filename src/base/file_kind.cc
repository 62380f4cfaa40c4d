/*
 * Matches a file's leading bytes against fixed signatures and words the outcome for messages.
 * fileKindOf runs one test after another and returns at the first match; fileKindText calls it,
 * names the format through fileKindName, and falls back to a hex listing when nothing matched. The
 * functions keep no state, and a head shorter than a signature simply fails to match it.
 */
#include "base/file_kind.h"

#include <algorithm>
#include <array>

#include "base/byte_io.h"
#include "base/text_format.h"

namespace tessix {

namespace {

// The size test comes first because std::equal with three iterators reads as many bytes of head as
// sig holds.
bool startsWith(std::span<const uint8_t> head, std::span<const uint8_t> sig) {
  return head.size() >= sig.size() && std::equal(sig.begin(), sig.end(), head.begin());
}

bool startsWith(std::span<const uint8_t> head, const char* text) {
  // The view ends at the first zero byte, so a signature that contains one, such as TIFF's, has to
  // be given as a byte array.
  const std::string_view sig(text);
  return head.size() >= sig.size() &&
         std::equal(sig.begin(), sig.end(), head.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// "BM" and, when the file is long enough to hold it, an information header
// of one of the sizes BMP files use.
bool isBmp(std::span<const uint8_t> head) {
  if (!startsWith(head, "BM")) return false;
  // The information header's size field takes bytes 14 to 17, so a shorter head is judged on "BM"
  // alone.
  if (head.size() < 18) return true;
  const uint32_t infoSize = ByteReader(head).u32(14);
  constexpr std::array<uint32_t, 7> sizes{12, 16, 40, 52, 56, 64, 108};
  return infoSize == 124 || std::find(sizes.begin(), sizes.end(), infoSize) != sizes.end();
}

// The manufacturer byte 10, then (as far as the file goes) a version PCX
// files carry, an encoding of 0 or 1, and 1, 2, 4 or 8 bits per pixel.
bool isPcx(std::span<const uint8_t> head) {
  if (head.empty() || head[0] != 10) return false;
  // Each byte is tested only if it is there, so a file of the single byte 10 still counts as PCX.
  if (head.size() > 1 && head[1] != 0 && head[1] != 2 && head[1] != 3 && head[1] != 4 &&
      head[1] != 5) {
    return false;
  }
  if (head.size() > 2 && head[2] > 1) return false;
  return head.size() <= 3 || head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8;
}

}  // namespace

FileKind fileKindOf(std::span<const uint8_t> head) {
  constexpr std::array<uint8_t, 8> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  constexpr std::array<uint8_t, 3> jpeg{0xFF, 0xD8, 0xFF};
  constexpr std::array<uint8_t, 4> tiffLittle{'I', 'I', 42, 0};
  constexpr std::array<uint8_t, 4> tiffBig{'M', 'M', 0, 42};
  // These signatures all differ in their first byte, so the order of the tests doesn't change the
  // result; a new one that shares a first byte could make it matter.
  if (startsWith(head, png)) return FileKind::Png;
  if (startsWith(head, jpeg)) return FileKind::Jpeg;
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return FileKind::Gif;
  if (startsWith(head, tiffLittle) || startsWith(head, tiffBig)) return FileKind::Tiff;
  // RIFF is a container that WAV and AVI use too, so the tag at offset 8, past the 4-byte length,
  // decides. The min keeps subspan within a short head: 6 bytes leave an empty span, which doesn't
  // match.
  if (startsWith(head, "RIFF") &&
      startsWith(head.subspan(std::min<size_t>(8, head.size())), "WEBP")) {
    return FileKind::WebP;
  }
  if (startsWith(head, "qoif")) return FileKind::Qoi;
  if (isBmp(head)) return FileKind::Bmp;
  if (isPcx(head)) return FileKind::Pcx;
  return FileKind::Unknown;
}

const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Png:
      return "PNG";
    case FileKind::Bmp:
      return "BMP";
    case FileKind::Pcx:
      return "PCX";
    case FileKind::Jpeg:
      return "JPEG";
    case FileKind::Gif:
      return "GIF";
    case FileKind::Tiff:
      return "TIFF";
    case FileKind::WebP:
      return "WebP";
    case FileKind::Qoi:
      return "QOI";
    case FileKind::Unknown:
      break;
  }
  // With no default label above, a compiler can warn about an enumerator that has no case.
  return "";
}

std::string fileKindText(std::span<const uint8_t> head) {
  const FileKind kind = fileKindOf(head);
  if (kind != FileKind::Unknown) return strFormat("it holds a %s image", fileKindName(kind));
  if (head.empty()) return "it is empty";
  std::string text = head.size() == 1 ? "its first byte is" : "its first bytes are";
  // first() must not ask for more bytes than head has, hence the min.
  for (const uint8_t b : head.first(std::min<size_t>(4, head.size()))) {
    text += strFormat(" %02X", b);
  }
  return text;
}

}  // namespace tessix
