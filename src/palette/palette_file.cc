/*
 * Reads a game palette from any of several kinds of file. loadGamePalette takes a piece from the
 * file's start and one from its end, and readPaletteFile picks a reader from the signature or the
 * exact size. Each reader returns a PaletteRead through gives or fails, so it holds either a
 * palette or a reason, and doesn't touch the file system. loadGamePalette turns a reason into a
 * fatal error and fills in the path, which the readers don't know.
 */
#include "palette/palette_file.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "base/byte_io.h"
#include "base/crc32.h"
#include "base/fatal_error.h"
#include "base/file_kind.h"
#include "base/text_format.h"
#include "bmp/bmp_headers.h"
#include "pcx/pcx_header.h"

namespace tessix {

namespace {

constexpr size_t kMaxEntries = 256;
constexpr size_t kRawBytes = 768;
constexpr size_t kActBytes = 772;

// Leaves the palette empty, which is how loadGamePalette recognises a failure.
PaletteRead fails(std::string reason) {
  return PaletteRead{std::nullopt, std::move(reason)};
}

PaletteRead gives(const GamePalette& palette) {
  return PaletteRead{palette, {}};
}

// The index isn't checked here: callers keep it below kMaxEntries. Entry 2 goes to bytes 6 to 8.
void setEntry(GamePalette& palette, size_t index, const std::array<uint8_t, 3>& rgb) {
  std::copy(rgb.begin(), rgb.end(), palette.rgb.begin() + static_cast<std::ptrdiff_t>(3 * index));
}

bool startsWith(std::span<const uint8_t> bytes, std::string_view text) {
  // The size test must come first, as std::equal is given no end for `bytes`.
  return bytes.size() >= text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// 768 bytes of red, green and blue; when every byte is at most 63 they are
// VGA's 6-bit values, scaled to 8 bits with rounding.
PaletteRead rawPalette(std::span<const uint8_t> bytes, size_t entries) {
  GamePalette palette;
  const std::span<const uint8_t> rgb = bytes.first(kRawBytes);
  // One byte above 63 anywhere in the 768 makes the whole file 8-bit; the two scales are never
  // mixed within a palette.
  palette.sixBit = std::all_of(rgb.begin(), rgb.end(), [](uint8_t b) { return b <= 63; });
  for (size_t i = 0; i < 3 * entries; ++i) {
    // Adding 31, half of 63, rounds to the nearest value: 63 gives 255, and 32 gives (8160 + 31) /
    // 63 = 130, where plain division would give 129.
    palette.rgb[i] = palette.sixBit ? static_cast<uint8_t>((rgb[i] * 255U + 31U) / 63U) : rgb[i];
  }
  palette.count = static_cast<uint32_t>(entries);
  return gives(palette);
}

// 768 bytes, then the number of colours and the transparent index, both
// 16-bit big-endian. The transparent index plays no part.
PaletteRead actPalette(std::span<const uint8_t> bytes) {
  // The bytes 0x00 0x10 mean 16 colours, 0x01 0x00 mean 256. The caller has checked that the file
  // is exactly kActBytes long, so both can be read.
  const uint32_t count = uint32_t{bytes[768]} << 8 | bytes[769];
  if (count == 0 || count > kMaxEntries) {
    return fails(strFormat("an ACT file of %u colours, from 1 to 256", count));
  }
  GamePalette palette;
  std::copy_n(bytes.begin(), 3 * size_t{count}, palette.rgb.begin());
  palette.count = count;
  return gives(palette);
}

// The lines of a text, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> textLines(std::span<const uint8_t> bytes) {
  // The lines are views into `bytes` and hold only as long as it does.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string_view> lines;
  size_t start = 0;
  // A line end at the very end of the text adds no empty line, so "a\n" is one line. jascPalette
  // relies on this when it compares the number of lines with the number of colours.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole number of at most `digits` digits at the front of `text`, which
// it leaves after the number; false when there is none.
bool takeNumber(std::string_view& text, uint32_t& value, size_t digits = 5) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < digits && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + static_cast<uint32_t>(text[n] - '0');
    ++n;
  }
  // A digit left over means the number is longer than allowed: "1234" with 3 digits fails instead
  // of giving 123. The limit also keeps `value` from overflowing.
  if (n == 0 || (n < text.size() && text[n] >= '0' && text[n] <= '9')) return false;
  // The number must end at a blank or the end of the text, so "12a" is refused.
  if (n < text.size() && !isBlank(text[n])) return false;
  text.remove_prefix(n);
  return true;
}

// "R G B" at the front of `line`, each 0 to 255; `rest` gets what follows.
bool takeColour(std::string_view line, std::array<uint8_t, 3>& rgb, std::string_view& rest) {
  // `line` is this function's own copy of the view, so the caller's view stays whole for the
  // message. On failure `rgb` may be partly filled and `rest` is unchanged.
  for (uint8_t& channel : rgb) {
    uint32_t value = 0;
    if (!takeNumber(line, value, 3) || value > 255) return false;
    channel = static_cast<uint8_t>(value);
  }
  rest = line;
  return true;
}

// What a line of the file shows in a reason, cut to a readable length.
std::string quoted(std::string_view line) {
  constexpr size_t kShown = 40;
  std::string text(line.substr(0, kShown));
  if (line.size() > kShown) text += "...";
  return strFormat("'%s'", printableText(text).c_str());
}

// `lineNumber` counts from 1, while the line vectors count from 0.
std::string notAColour(size_t lineNumber, std::string_view line) {
  return strFormat("line %llu: %s is not a colour", static_cast<unsigned long long>(lineNumber),
                   quoted(line).c_str());
}

// "JASC-PAL", "0100", the number of colours, then one "R G B" line each.
PaletteRead jascPalette(std::span<const uint8_t> bytes) {
  const std::vector<std::string_view> lines = textLines(bytes);
  // The first line isn't looked at again, as readPaletteFile chose this reader by it.
  if (lines.size() < 2 || trimmed(lines[1]) != "0100") {
    return fails(strFormat("line 2: %s is not the JASC-PAL version 0100",
                           quoted(lines.size() < 2 ? "" : lines[1]).c_str()));
  }
  std::string_view countText = lines.size() < 3 ? std::string_view() : lines[2];
  uint32_t count = 0;
  // takeNumber moves countText past the number, so anything but blanks left in it, as in "16 x",
  // is an error. Six digits let a count such as 70000 reach the clearer message about too many
  // colours.
  if (!takeNumber(countText, count, 6) || !trimmed(countText).empty()) {
    return fails(strFormat("line 3: %s is not a number of colours",
                           quoted(lines.size() < 3 ? "" : lines[2]).c_str()));
  }
  if (count > kMaxEntries) {
    return fails(strFormat("a JASC-PAL file of %u colours, at most 256", count));
  }
  if (count == 0) return fails("a JASC-PAL file of no colours");
  // The subtraction can't wrap: with fewer than three lines countText is empty and takeNumber has
  // already failed. Lines after the last colour are ignored.
  if (lines.size() - 3 < count) {
    return fails(strFormat("a JASC-PAL file of %u colours that ends after %llu", count,
                           static_cast<unsigned long long>(lines.size() - 3)));
  }
  GamePalette palette;
  for (size_t e = 0; e < count; ++e) {
    std::array<uint8_t, 3> rgb{};
    std::string_view rest;
    if (!takeColour(lines[3 + e], rgb, rest) || !trimmed(rest).empty()) {
      return fails(notAColour(4 + e, lines[3 + e]));
    }
    setEntry(palette, e, rgb);
  }
  palette.count = count;
  return gives(palette);
}

// "GIMP Palette", then "Name:" and "Columns:" lines, "#" comments, blank
// lines, and one "R G B name" line a colour (the name may be missing).
PaletteRead gimpPalette(std::span<const uint8_t> bytes) {
  const std::vector<std::string_view> lines = textLines(bytes);
  GamePalette palette;
  size_t count = 0;
  // Starts at 1 to pass over the signature line; n + 1 is the line number in the file.
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = trimmed(lines[n]);
    if (line.empty() || line.front() == '#' || line.starts_with("Name:") ||
        line.starts_with("Columns:")) {
      continue;
    }
    std::array<uint8_t, 3> rgb{};
    std::string_view rest;
    if (!takeColour(line, rgb, rest)) return fails(notAColour(n + 1, lines[n]));
    // Colours past the 256th are counted but not stored, so the palette isn't overrun and the
    // message can give the full number, such as 300.
    if (count < kMaxEntries) setEntry(palette, count, rgb);
    ++count;
  }
  if (count > kMaxEntries) {
    return fails(strFormat("a GIMP palette of %llu colours, at most 256",
                           static_cast<unsigned long long>(count)));
  }
  if (count == 0) return fails("a GIMP palette without colours");
  palette.count = static_cast<uint32_t>(count);
  return gives(palette);
}

// The colour table after the information header: blue, green, red and a
// fourth byte an entry (three bytes after the 12-byte OS/2 header).
PaletteRead bmpPalette(std::span<const uint8_t> head) {
  if (head.size() < BMP_FILE_HDR_LEN + 4) return fails("a BMP image cut short in its headers");
  const uint32_t infoSize = ByteReader(head).u32(BMP_FILE_HDR_LEN);
  // Keeps the subspan below inside `head`, whatever size the file claims.
  if (infoSize < 12 || infoSize > head.size() - BMP_FILE_HDR_LEN) {
    return fails("a BMP image cut short in its headers");
  }
  const BmpInfoHdr info = getBmpInfoHdr(head.subspan(BMP_FILE_HDR_LEN, infoSize));
  const size_t entryBytes = infoSize == 12 ? 3 : 4;
  uint64_t entries = info.biClrUsed;
  // A biClrUsed of 0 means a full table at 8 bits or fewer: 4 bits give 16 entries. A deeper image
  // has a table only when biClrUsed says so.
  if (entries == 0 && info.biBitCount <= 8) entries = uint64_t{1} << info.biBitCount;
  if (entries == 0) {
    return fails(strFormat("a BMP image of %u bits a pixel without a colour table",
                           unsigned{info.biBitCount}));
  }
  if (entries > kMaxEntries) {
    return fails(strFormat("a BMP colour table of %llu colours, at most 256",
                           static_cast<unsigned long long>(entries)));
  }
  // BI_BITFIELDS with the 40-byte header: three masks come first.
  uint64_t at = uint64_t{BMP_FILE_HDR_LEN} + infoSize;
  if (infoSize == BMP_INFO_HDR_LEN && info.biCompression == 3) at += 12;
  // With a 40-byte header and 256 entries the table runs from byte 54 to 54 + 1024 = 1078, and
  // `head` must reach that far.
  if (at + entries * entryBytes > head.size()) {
    return fails("a BMP image whose colour table is cut short");
  }
  GamePalette palette;
  for (size_t e = 0; e < entries; ++e) {
    const size_t p = static_cast<size_t>(at) + e * entryBytes;
    // The file stores blue first; the palette wants red first.
    setEntry(palette, e, {head[p + 2], head[p + 1], head[p]});
  }
  palette.count = static_cast<uint32_t>(entries);
  return gives(palette);
}

// A 256-colour image's palette at the file's end, behind the byte 12; a
// 16-colour image's in the header.
PaletteRead pcxPalette(const PaletteFileBytes& bytes) {
  if (bytes.head.size() < PCX_HDR_LEN) return fails("a PCX image cut short in its header");
  const PcxHdr hdr = pcxHdrFromBytes(bytes.head.first<PCX_HDR_LEN>());
  // Depth is spread over planes: 1 bit in each of 4 planes makes 4 bits, 16 colours.
  const unsigned bits = unsigned{hdr.bitsPerPixel} * hdr.planes;
  GamePalette palette;
  if (hdr.bitsPerPixel == 8 && hdr.planes == 1) {
    // The file must hold the header and the tail without overlap, or header bytes could be read as
    // the palette. The tail's first byte is the mark, and the colours follow it.
    if (bytes.size < PCX_HDR_LEN + PALETTE_TAIL_BYTES || bytes.tail.size() < PALETTE_TAIL_BYTES ||
        bytes.tail[0] != PCX_PAL_MARK) {
      return fails("a 256-colour PCX image without its palette at the end");
    }
    std::copy_n(bytes.tail.begin() + 1, PCX_PAL_LEN, palette.rgb.begin());
    palette.count = 256;
    return gives(palette);
  }
  // The header's colour map has room for 16 colours, so 4 bits is the limit here; 8 bits in one
  // plane were dealt with above.
  if (bits == 0 || bits > 4) {
    return fails(strFormat("a PCX image of %u bits a pixel without a palette", bits));
  }
  palette.count = 1U << bits;
  std::copy_n(hdr.colorMap.begin(), 3 * size_t{palette.count}, palette.rgb.begin());
  return gives(palette);
}

// The PLTE chunk, which comes before the image data.
PaletteRead pngPalette(std::span<const uint8_t> head) {
  // The chunks start after the 8-byte signature.
  size_t at = 8;
  while (true) {
    if (head.size() - at < 8) return fails("a PNG image cut short before its palette");
    const ByteReader r(head);
    const uint32_t length = uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 |
                            uint32_t{head[at + 2]} << 8 | head[at + 3];
    const std::string_view type(reinterpret_cast<const char*>(head.data() + at + 4), 4);
    if (type == "IDAT" || type == "IEND") return fails("a PNG image without a palette");
    // The 12 bytes are the chunk's length, type and CRC fields. Adding in 64 bits keeps a huge
    // length from wrapping, and passing this test keeps `at` within `head`, which the subtraction
    // at the top of the loop needs.
    if (uint64_t{length} + 12 > head.size() - at) {
      return fails("a PNG image cut short before its palette");
    }
    if (type == "PLTE") {
      const std::span<const uint8_t> data = head.subspan(at + 8, length);
      const uint32_t stored = uint32_t{r.u8(at + 8 + length)} << 24 |
                              uint32_t{r.u8(at + 9 + length)} << 16 |
                              uint32_t{r.u8(at + 10 + length)} << 8 | r.u8(at + 11 + length);
      // A PNG chunk's CRC covers its type and data but not its length, hence 4 bytes more than the
      // data, starting at the type.
      if (crc32Of(head.subspan(at + 4, size_t{length} + 4)) != stored) {
        return fails("a PNG image whose palette chunk is damaged (its CRC is wrong)");
      }
      // Three bytes a colour, at most 256 colours: 48 bytes make 16 colours, 50 are refused.
      if (length == 0 || length % 3 != 0 || length > PCX_PAL_LEN) {
        return fails(strFormat("a PNG image with a palette chunk of %u bytes", length));
      }
      GamePalette palette;
      std::copy(data.begin(), data.end(), palette.rgb.begin());
      palette.count = length / 3;
      return gives(palette);
    }
    at += size_t{length} + 12;
  }
}

// The signature must stand as a whole word, so "JASC-PALX" doesn't match. The size comparison
// guards the look at the byte after it.
bool isText(std::span<const uint8_t> head, std::string_view first) {
  return startsWith(head, first) &&
         (head.size() == first.size() || head[first.size()] == '\r' || head[first.size()] == '\n' ||
          isBlank(static_cast<char>(head[first.size()])));
}

}  // namespace

PaletteRead readPaletteFile(const PaletteFileBytes& bytes) {
  const std::span<const uint8_t> head = bytes.head;
  // True when the head is the entire file. The text, raw and ACT readers need that; the image
  // readers make do with the pieces.
  const bool whole = bytes.size == head.size();
  const FileKind kind = fileKindOf(head);
  if (kind == FileKind::Png) return pngPalette(head);
  if (isText(head, "JASC-PAL") || isText(head, "GIMP Palette")) {
    if (!whole) {
      return fails(strFormat("a palette text of %llu bytes, too long for 256 colours",
                             static_cast<unsigned long long>(bytes.size)));
    }
    return head[0] == 'J' ? jascPalette(head) : gimpPalette(head);
  }
  // The order of the tests matters. PNG and text signatures go before the sizes, so such a file of
  // exactly 768 bytes isn't taken for raw colours. BMP and PCX go after them, so a raw palette
  // whose first colours happen to look like one of those headers is still read as raw.
  if (whole && head.size() == kRawBytes) return rawPalette(head, kMaxEntries);
  if (whole && head.size() == kActBytes) return actPalette(head);
  if (kind == FileKind::Bmp) return bmpPalette(head);
  if (kind == FileKind::Pcx) return pcxPalette(bytes);
  if (kind != FileKind::Unknown || head.empty()) return fails(fileKindText(head));
  return fails(strFormat("a file of %llu bytes that holds no palette: %s",
                         static_cast<unsigned long long>(bytes.size), fileKindText(head).c_str()));
}

GamePalette loadGamePalette(FileSystem& fs, const std::string& path) {
  const char* shown = path.c_str();
  std::unique_ptr<Stream> file = fs.open(path, OpenMode::Read);
  if (!file) {
    // The code below uses `file` without another test, so it depends on errExit not returning.
    errExit("main() Reading palette file: %s%s", shown, reasonSuffix(fs.lastError()).c_str());
  }
  const int64_t size = file->size();
  if (size < 0) {
    errExit("main() Reading palette file: %s%s", shown, reasonSuffix(file->error()).c_str());
  }
  // Both buffers shrink to the size of a small file, where head and tail then overlap; an empty
  // file leaves both empty.
  std::vector<uint8_t> head(std::min<uint64_t>(static_cast<uint64_t>(size), PALETTE_HEAD_BYTES));
  std::vector<uint8_t> tail(std::min<uint64_t>(static_cast<uint64_t>(size), PALETTE_TAIL_BYTES));
  // The first step that fails stops the chain. Seeking back by the tail's own size works for files
  // shorter than PALETTE_TAIL_BYTES too.
  if (!file->seek(0, Whence::Start) || !file->readAll(head) ||
      !file->seek(-static_cast<int64_t>(tail.size()), Whence::End) || !file->readAll(tail)) {
    const std::string reason = file->error();
    // With no error from the stream, a failed read is reported as the file having become shorter
    // since its size was taken.
    errExit(
        "main() Reading palette file: %s%s", shown,
        reasonSuffix(reason.empty() ? "it was cut short while tessix read it" : reason).c_str());
  }
  file->close();
  PaletteRead read = readPaletteFile(PaletteFileBytes{head, tail, static_cast<uint64_t>(size)});
  if (!read.palette) errExit("main() Reading palette file: %s (%s)", shown, read.reason.c_str());
  read.palette->path = path;
  return *read.palette;
}

}  // namespace tessix
