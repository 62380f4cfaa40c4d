#include "replace/stored_image_check.h"

#include <algorithm>

#include "base/crc32.h"
#include "base/fatal_error.h"

// SSE2, which every x86-64 processor has, compares true-colour rows.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIX_CHECK_SSE2 1
#include <emmintrin.h>
#else
#define TESSIX_CHECK_SSE2 0
#endif

namespace tessix {

namespace {

// The bits set in v, without the library call a plain build makes of it.
uint32_t bitCount(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  return static_cast<uint32_t>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL) * 0x0101010101010101ULL) >>
                               56);
}

#if TESSIX_CHECK_SSE2
// Of 16 pixels of three bytes (48 bytes), how many have all their bytes
// equal: the equal bytes as a 48-bit mask, folded to one bit a pixel.
uint32_t equalPixels16(const uint8_t* a, const uint8_t* b) {
  uint64_t equal = 0;
  for (size_t k = 0; k < 3; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    equal |= uint64_t{bits} << (16 * k);
  }
  return bitCount(equal & (equal >> 1) & (equal >> 2) & 0x249249249249ULL);
}
#endif

}  // namespace

StoredImageCheck::StoredImageCheck(Stream& archive, const ImageArea& area, const RecHdr& rec,
                                   uint32_t rowLen, RowOrder order, AllocationText& memory)
    : rec_(rec),
      archive_(archive),
      area_(area),
      rowLen_(rowLen),
      order_(order),
      reader_(archive, area, rowLen, order),
      left_(rowLen == 0 ? 0 : static_cast<uint32_t>(area.pixLen / rowLen)),
      rows_(left_) {
  {
    const Allocating label(memory, "checkReplace() Mallocing a row (%u bytes) for the check",
                           rowLen);
    row_.resize(rowLen);
    // Rows of no bytes (an image no pixel wide) sum to 0, each.
    sums_.rows.assign(rowLen == 0 ? rec.ySize : rows_, 0);
  }
  const auto palLen = static_cast<size_t>(std::min<uint64_t>(area.palLen, oldPal_.size()));
  if (!readStoredPalette(archive, ImageArea{area.palOff, palLen, area.pixOff, 0}, oldPal_)) {
    errExit("checkReplace() Reading BFA palette (%u bytes)", static_cast<unsigned>(palLen));
  }
  newPal_ = oldPal_;
  change_.pixels = uint64_t{rec.xSize} * rec.ySize;
  change_.entries = rec.palEntries;
}

StoredImageCheck::StoredImageCheck(Stream& archive, const BfaCatalog& catalog, int index,
                                   RowOrder order, AllocationText& memory)
    : StoredImageCheck(archive, imageArea(catalog, index),
                       catalog.recHdr[static_cast<size_t>(index)],
                       storedRowBytes(catalog.recHdr[static_cast<size_t>(index)]), order, memory) {}

bool StoredImageCheck::writePalette(std::span<const uint8_t> entries) {
  const size_t palLen = std::min<size_t>(size_t{4} * rec_.palEntries, oldPal_.size());
  if (entries.size() > palLen) return false;
  std::copy(entries.begin(), entries.end(), newPal_.begin());
  newEntries_ = static_cast<uint32_t>(entries.size() / 4);
  for (size_t e = 0; e < palLen / 4; ++e) {
    const auto at = static_cast<std::ptrdiff_t>(4 * e);
    // The fourth byte counts too: the replace writes it.
    if (!std::equal(newPal_.begin() + at, newPal_.begin() + at + 4, oldPal_.begin() + at)) {
      ++change_.changedEntries;
      change_.anyByteChanges = true;
    }
    if (newPal_[4 * e + 3] == 0 && oldPal_[4 * e + 3] != 0) ++change_.fourthBytesZeroed;
  }
  return true;
}

std::span<uint8_t> StoredImageCheck::nextRow() {
  if (pending_) compareRow();
  if (left_ == 0) return {};
  --left_;
  pending_ = true;
  return row_;
}

bool StoredImageCheck::writeHeldRows() {
  if (pending_) compareRow();
  return true;
}

bool StoredImageCheck::commit() {
  if (!writeHeldRows()) return false;
  // The palette area as the replace leaves it: the entries it gives (or
  // keeps) among the first 256, then the archive's own past them.
  const auto head = static_cast<size_t>(std::min<uint64_t>(area_.palLen, newPal_.size()));
  uint32_t crc = crc32Of(std::span(newPal_).first(head));
  if (area_.palLen > head) {
    std::vector<uint8_t> rest(static_cast<size_t>(area_.palLen - head));
    if (!archive_.seek(static_cast<int64_t>(area_.palOff + head), Whence::Start) ||
        !archive_.readAll(rest)) {
      errExit("checkReplace() Reading BFA palette (%u bytes)", static_cast<unsigned>(area_.palLen));
    }
    crc = crc32Of(rest, crc);
  }
  sums_.palette = crc;
  // Nearly every pixel the archive's with red and blue exchanged, hardly
  // any as it is: the file was read in the other byte order.
  const uint64_t pixels = change_.pixels;
  const uint64_t asTheyAre = pixels - std::min(change_.changedPixels, pixels);
  change_.redBlueSwapped = rec_.bitsPerPixel == 24 && pixels > 0 &&
                           change_.swappedPixels * 10 >= pixels * 9 && asTheyAre * 10 < pixels;
  return true;
}

uint32_t StoredImageCheck::pixelValue(std::span<const uint8_t> row, uint32_t x) const {
  const uint32_t bits = rec_.bitsPerPixel;
  if (bits < 8) {
    const uint64_t bit = uint64_t{x} * bits;
    const auto shift = static_cast<unsigned>(8 - bits - bit % 8);
    return (unsigned{row[bit / 8]} >> shift) & ((1U << bits) - 1);
  }
  const size_t bytes = bits / 8;
  uint32_t value = 0;
  for (size_t k = 0; k < bytes && k < 4; ++k) value |= uint32_t{row[x * bytes + k]} << (8 * k);
  return value;
}

bool StoredImageCheck::sameColour(uint32_t newIndex, uint32_t oldIndex) const {
  if (newIndex >= newEntries_ || oldIndex >= rec_.palEntries || oldIndex >= 256) return false;
  const std::ptrdiff_t n = std::ptrdiff_t{4} * newIndex;
  const std::ptrdiff_t o = std::ptrdiff_t{4} * oldIndex;
  return std::equal(newPal_.begin() + n, newPal_.begin() + n + 3, oldPal_.begin() + o);
}

void StoredImageCheck::makeSameColourTable() {
  sameColour_.assign(size_t{256} * 256, 0);
  anySameColour_ = false;
  // The colours as numbers, so that the 65536 pairs are quick to compare.
  const auto keys = [](const std::array<uint8_t, 1024>& pal) {
    std::array<uint32_t, 256> out{};
    for (size_t e = 0; e < out.size(); ++e) {
      out[e] =
          uint32_t{pal[4 * e]} | uint32_t{pal[4 * e + 1]} << 8 | uint32_t{pal[4 * e + 2]} << 16;
    }
    return out;
  };
  const std::array<uint32_t, 256> oldKeys = keys(oldPal_);
  const std::array<uint32_t, 256> newKeys = keys(newPal_);
  const uint32_t oldEntries = std::min<uint32_t>(rec_.palEntries, 256);
  const uint32_t newEntries = std::min<uint32_t>(newEntries_, 256);
  for (uint32_t n = 0; n < newEntries; ++n) {
    uint8_t any = 0;
    for (uint32_t o = 0; o < oldEntries; ++o) {
      const auto same = static_cast<uint8_t>(oldKeys[o] == newKeys[n] && n != o);
      sameColour_[size_t{n} * 256 + o] = same;
      any |= same;
    }
    anySameColour_ = anySameColour_ || any != 0;
  }
}

// 8-bit rows, the common case, in loops the compiler can keep tight: the
// pixels that change, those among them that keep their colour under
// another index (one table look-up), and the highest index.
void StoredImageCheck::compareIndexRow(std::span<const uint8_t> old) {
  if (sameColour_.empty()) makeSameColourTable();
  const size_t width = std::min<size_t>(rec_.xSize, rowLen_);
  const uint8_t* was = old.data();
  const uint8_t* now = row_.data();
  // A row has at most 65535 pixels: 32-bit counts keep the loops narrow.
  uint32_t changed = 0;
  if (anySameColour_) {
    uint32_t moved = 0;
    const uint8_t* same = sameColour_.data();
    for (size_t x = 0; x < width; ++x) {
      changed += static_cast<uint32_t>(was[x] != now[x]);
      moved += same[size_t{now[x]} << 8 | was[x]];
    }
    change_.movedPixels += moved;
  } else {
    // Byte-wide counts over runs of 255 pixels: the widest loop there is.
    for (size_t start = 0; start < width; start += 255) {
      const size_t end = std::min<size_t>(start + 255, width);
      uint8_t run = 0;
      for (size_t x = start; x < end; ++x) {
        run = static_cast<uint8_t>(run + (was[x] != now[x] ? 1 : 0));
      }
      changed += run;
    }
  }
  change_.changedPixels += changed;
  if (rec_.palEntries < 256 && width > 0) {
    const uint8_t top = *std::max_element(now, now + width);
    if (top >= rec_.palEntries) {
      change_.indexBeyond = std::max<uint32_t>(change_.indexBeyond.value_or(0), top);
      for (size_t x = 0; x < width; ++x) {
        if (now[x] >= rec_.palEntries) change_.beyondUsed.set(now[x]);
      }
    }
  }
}

// Rows of 2, 3 or 4 bytes a pixel: the pixels any of whose bytes change.
void StoredImageCheck::compareColourRow(std::span<const uint8_t> old, uint32_t bytes) {
  const size_t width = std::min<size_t>(rec_.xSize, rowLen_ / bytes);
  const uint8_t* was = old.data();
  const uint8_t* now = row_.data();
  uint32_t changed = 0;  // a row has at most 65535 pixels
  if (bytes == 3) {
    size_t x = 0;
#if TESSIX_CHECK_SSE2
    // Sixteen pixels at a time, compared 16 bytes at a time.
    for (; x + 16 <= width; x += 16) changed += 16 - equalPixels16(was + 3 * x, now + 3 * x);
#endif
    for (; x < width; ++x) {
      changed += static_cast<uint32_t>(!std::equal(was + 3 * x, was + 3 * x + 3, now + 3 * x));
    }
  } else {
    for (size_t x = 0; x < width; ++x) {
      changed += static_cast<uint32_t>(
          !std::equal(was + x * bytes, was + (x + 1) * bytes, now + x * bytes));
    }
  }
  change_.changedPixels += changed;
}

// 24-bit rows: the pixels whose first and third bytes are the archive's
// exchanged, and whose middle byte is the archive's.
void StoredImageCheck::countSwappedPixels(std::span<const uint8_t> old) {
  const size_t width = std::min<size_t>(rec_.xSize, rowLen_ / 3);
  const uint8_t* was = old.data();
  const uint8_t* now = row_.data();
  uint32_t swapped = 0;  // a row has at most 65535 pixels
  for (size_t x = 0; x < 3 * width; x += 3) {
    swapped += static_cast<uint32_t>(now[x] == was[x + 2] && now[x + 1] == was[x + 1] &&
                                     now[x + 2] == was[x]);
  }
  change_.swappedPixels += swapped;
}

void StoredImageCheck::compareRow() {
  pending_ = false;
  const std::span<const uint8_t> old = reader_.next();
  if (old.size() != rowLen_) {
    errExit("checkReplace() Reading line (%u bytes) from BFA file", rowLen_);
  }
  // Rows come in the writer's order; their sums go by stored row.
  const uint32_t given = rows_ - left_ - 1;
  sums_.rows[order_ == RowOrder::BottomUp ? given : rows_ - 1 - given] = crc32Of(row_);
  if (rec_.bitsPerPixel == 24) countSwappedPixels(old);
  // A row the file leaves as the archive has it changes nothing, and any
  // index in it the archive had already.
  if (std::equal(old.begin(), old.end(), row_.begin())) return;
  change_.anyByteChanges = true;
  const uint32_t bits = rec_.bitsPerPixel;
  if (bits == 8) {
    compareIndexRow(old);
    return;
  }
  if (bits == 16 || bits == 24 || bits == 32) {
    compareColourRow(old, bits / 8);
    return;
  }
  const bool indexed = bits <= 8;
  const uint32_t width = bits == 0 ? 0 : std::min<uint32_t>(rec_.xSize, rowLen_ * 8 / bits);
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t was = pixelValue(old, x);
    const uint32_t now = pixelValue(row_, x);
    if (indexed && now >= rec_.palEntries) {
      change_.indexBeyond = std::max(change_.indexBeyond.value_or(0), now);
      if (now < 256) change_.beyondUsed.set(now);
    }
    if (was == now) continue;
    ++change_.changedPixels;
    if (indexed && sameColour(now, was)) ++change_.movedPixels;
  }
}

}  // namespace tessix
