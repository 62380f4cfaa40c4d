/*
 * Finds which palette index shows a given colour, for single colours and for whole rows.
 * PaletteLookup hashes the palette's colours once; IndexedKeepTable is then built from it for a
 * file of indices, so that a row costs table reads instead of searches. keepIndexedRow and
 * keepColourRow write the new indices, count changes against the stored row and tally the pixels
 * whose colour has no entry, which keepMissText then puts into words.
 */
#include "replace/palette_lookup.h"

#include <algorithm>

#include "base/byte_map.h"
#include "base/text_format.h"

namespace tessix {

namespace {

uint32_t slotOf(uint32_t rgb, uint32_t slots) {
  // The shift leaves nine bits, and the mask works only for a power of two. With 512 slots the
  // colour 0,0,1 starts at slot 316.
  return (rgb * 2654435761U) >> 23 & (slots - 1);
}

uint32_t channelDistance(uint32_t a, uint32_t b, uint32_t shift) {
  const auto d =
      static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
  return static_cast<uint32_t>(d * d);
}

}  // namespace

std::string colourText(uint32_t rgb) {
  return strFormat("%u,%u,%u", rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

PaletteLookup::PaletteLookup(std::span<const uint8_t> storedPal, uint32_t bits, uint32_t pastColour,
                             const GamePalette* game)
    : pastColour_(pastColour) {
  // Four bits reach 16 indices. A stored palette of 40 bytes then gives 10 entries, and the game's
  // palette, when there is one, supplies 10 to 15.
  reach_ = bits >= 8 ? 256U : 1U << bits;
  entries_ = static_cast<uint32_t>(std::min<size_t>(storedPal.size() / 4, reach_));
  searched_ = game != nullptr ? reach_ : entries_;
  for (uint32_t i = 0; i < searched_; ++i) {
    const size_t at = size_t{4} * i;
    colours_[i] = i < entries_ ? rgbKey(storedPal[at], storedPal[at + 1], storedPal[at + 2])
                               : game->colour(i);
    // Lowest index first: a colour met again keeps the slot it has.
    uint32_t s = slotOf(colours_[i], kSlots);
    while (slotKey_[s] != 0 && slotKey_[s] != colours_[i] + 1) s = (s + 1) & (kSlots - 1);
    if (slotKey_[s] == 0) {
      slotKey_[s] = colours_[i] + 1;
      slotIndex_[s] = static_cast<uint16_t>(i);
    } else {
      slotTwice_[s] = true;
    }
  }
}

uint32_t PaletteLookup::lowest(uint32_t rgb) const {
  for (uint32_t s = slotOf(rgb, kSlots);; s = (s + 1) & (kSlots - 1)) {
    if (slotKey_[s] == rgb + 1) return slotIndex_[s];
    if (slotKey_[s] == 0) return kNoEntry;
  }
}

bool PaletteLookup::decidedAlone(uint32_t rgb) const {
  // Indices the pixels can hold but the search does not cover make pastColour_ undecided, even
  // when just one entry matches it.
  if (searched_ < reach_ && rgb == pastColour_) return false;
  for (uint32_t s = slotOf(rgb, kSlots);; s = (s + 1) & (kSlots - 1)) {
    if (slotKey_[s] == rgb + 1) return !slotTwice_[s];
    if (slotKey_[s] == 0) return true;
  }
}

uint32_t PaletteLookup::nearest(uint32_t rgb) const {
  uint32_t best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (uint32_t i = 0; i < searched_; ++i) {
    const uint32_t c = colours_[i];
    const uint32_t d =
        channelDistance(c, rgb, 16) + channelDistance(c, rgb, 8) + channelDistance(c, rgb, 0);
    // Strictly less keeps the lowest index on a tie; with nothing searched the answer is 0.
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

IndexedKeepTable::IndexedKeepTable(const PaletteLookup& palette,
                                   std::span<const uint32_t> fileColours) {
  const size_t count = std::min<size_t>(fileColours.size(), 256);
  std::copy_n(fileColours.begin(), count, fileColours_.begin());
  for (size_t f = 0; f < count; ++f) {
    if (palette.lowest(fileColours_[f]) == kNoEntry) mayMiss_ = true;
  }
  for (size_t f = 0; f < 256; ++f) {
    // File indices past the file's own colours have no entry, so a pixel using one counts as a
    // miss.
    lut_[f] = static_cast<uint16_t>(f < count ? palette.lowest(fileColours_[f]) : kNoEntry);
  }
  for (size_t f = 0; f < count; ++f) {
    if (!palette.decidedAlone(fileColours_[f])) lut_[f] |= kDependsOnCurrent;
  }
  independent_ = std::none_of(lut_.begin(), lut_.end(),
                              [](uint16_t v) { return (v & kDependsOnCurrent) != 0; });
  // The pairs' table only where the stored index can decide.
  if (!independent_) {
    // One run of 256 file indices for each stored index: stored 3 with file 5 lies at 773. At 4
    // bits that makes 4096 pairs.
    table_.resize(size_t{palette.reach()} << 8);
    for (uint32_t current = 0; current < palette.reach(); ++current) {
      for (uint32_t f = 0; f < 256; ++f) {
        table_[(size_t{current} << 8) | f] = static_cast<uint16_t>(
            f < count ? palette.indexFor(fileColours_[f], current) : kNoEntry);
      }
    }
  }
  // Both need all 256 places filled, so a file with fewer colours has neither. byteLut_ drops the
  // high bits, and keepIndexedRow uses it only when the table is complete.
  identity_ = true;
  complete_ = independent_;
  for (size_t f = 0; f < 256; ++f) {
    identity_ = identity_ && lut_[f] == f;
    complete_ = complete_ && lut_[f] < kNoEntry;
    byteLut_[f] = static_cast<uint8_t>(lut_[f]);
  }
}

void keepIndexedRow(const IndexedKeepTable& table, std::span<const uint8_t> fileIndices,
                    std::span<const uint8_t> current, std::span<uint8_t> out, uint32_t yTop,
                    KeepTally& tally) {
  uint32_t missing = 0;
  // The cheapest way that fits is tried first. The last branch alone reads the stored indices, so
  // current may be empty only for an independent table.
  if (table.identity()) {
    std::copy(fileIndices.begin(), fileIndices.begin() + static_cast<std::ptrdiff_t>(out.size()),
              out.begin());
  } else if (table.complete()) {
    mapBytes(fileIndices.first(out.size()), table.byteTable(), out);
  } else if (table.independent()) {
    for (size_t x = 0; x < out.size(); ++x) {
      const uint32_t index = table.lowest(fileIndices[x]);
      missing |= index;
      out[x] = static_cast<uint8_t>(index);
    }
  } else {
    for (size_t x = 0; x < out.size(); ++x) {
      const uint32_t index = table.at(current[x], fileIndices[x]);
      missing |= index;
      out[x] = static_cast<uint8_t>(index);
    }
  }
  // The OR of the row's indices shows a miss without a test per pixel, which works because
  // kNoEntry shares no bit with a real index.
  if ((missing & kNoEntry) != 0) {
    // Rare: the row is walked again for the pixels themselves.
    for (size_t x = 0; x < out.size(); ++x) {
      const uint32_t index =
          table.independent() ? table.lowest(fileIndices[x]) : table.at(current[x], fileIndices[x]);
      if (index == kNoEntry) {
        // A miss takes the stored index back, so it is not counted as a change below.
        out[x] = current.empty() ? uint8_t{0} : current[x];
        tally.miss(static_cast<uint32_t>(x), yTop, table.fileColour(fileIndices[x]));
      }
    }
  }
  if (current.empty()) return;
  uint64_t changed = 0;
  for (size_t x = 0; x < out.size(); ++x) changed += out[x] != current[x] ? 1U : 0U;
  tally.changed += changed;
}

void keepColourRow(const PaletteLookup& palette, std::span<const uint32_t> colours,
                   std::span<const uint8_t> current, std::span<uint8_t> out, uint32_t yTop,
                   KeepTally& tally) {
  for (size_t x = 0; x < out.size(); ++x) {
    const uint32_t index = palette.indexFor(colours[x], current[x]);
    if (index == kNoEntry) {
      out[x] = current[x];
      tally.miss(static_cast<uint32_t>(x), yTop, colours[x]);
    } else {
      out[x] = static_cast<uint8_t>(index);
      tally.changed += out[x] != current[x] ? 1U : 0U;
    }
  }
}

std::string keepMissText(const std::string& path, const KeepTally& tally,
                         const PaletteLookup& palette) {
  // There must be at least one miss, or firstColour belongs to no pixel.
  const uint32_t near = palette.nearest(tally.firstColour);
  return strFormat(
      "%s has %llu %s in colours %s (first at x=%u, y=%u: %s; nearest in the palette: index %u, "
      "%s); paint %s in colours the palette holds",
      path.c_str(), static_cast<unsigned long long>(tally.misses),
      tally.misses == 1 ? "pixel" : "pixels",
      palette.searched() > palette.entries() ? "neither the image's palette nor the game's holds"
                                             : "the image's palette does not hold",
      tally.firstX, tally.firstY, colourText(tally.firstColour).c_str(), near,
      colourText(palette.colour(near)).c_str(), tally.misses == 1 ? "it" : "them");
}

}  // namespace tessix
