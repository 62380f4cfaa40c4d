// Replacing an indexed image by colour: each pixel of a file is looked up
// by its exact red, green and blue among the image's own palette entries
// (and, with the game's palette, the game's entries past them), and the
// image gets that entry's index; the entries themselves stay as they are.
// Pure functions over spans, shared by every format's replace.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/row_source.h"
#include "base/game_palette.h"

namespace tessix {

// What a pixel gets when no entry holds its colour.
constexpr uint32_t kNoEntry = 0x100;

// The colours of an image's palette entries and where each colour is.
class PaletteLookup {
 public:
  // `storedPal`: the image's palette entries as stored (red, green, blue,
  // fourth byte). The entries a pixel can reach are the first
  // min(entries given, 2^bits). A pixel whose stored index lies past them
  // was written out in `pastColour` (black: BMP's zero table entries,
  // PCX's zero palette bytes and PNG's black all give it). With the game's
  // palette `game`, the indices past the entries up to 2^bits - 1 are
  // searched too, with the game's colours, after every own entry: a pixel
  // keeps its index when that index has its colour, else takes the lowest
  // own entry with it, else the lowest game entry.
  PaletteLookup(std::span<const uint8_t> storedPal, uint32_t bits, uint32_t pastColour = 0,
                const GamePalette* game = nullptr);

  // The image's own entries.
  uint32_t entries() const { return entries_; }
  // The indices searched: the own entries, or with the game's palette
  // every index the depth reaches.
  uint32_t searched() const { return searched_; }
  // Stored indices an image of this depth can hold: 2^bits, at most 256.
  uint32_t reach() const { return reach_; }
  uint32_t colour(uint32_t index) const { return colours_[index]; }

  // The lowest index whose entry has the colour, or kNoEntry.
  uint32_t lowest(uint32_t rgb) const;

  // The index for a pixel of colour `rgb` whose stored index is `current`:
  // `current` when its entry has the colour, or when it lies past the
  // searched entries and the colour is the one it was written out in; else
  // the lowest index with the colour; kNoEntry when there is none.
  uint32_t indexFor(uint32_t rgb, uint32_t current) const {
    if (current < searched_ ? colours_[current] == rgb : rgb == pastColour_) return current;
    return lowest(rgb);
  }

  // Whether a pixel of colour `rgb` gets the same index whatever its stored
  // one: no two entries hold the colour, and it is not the colour written
  // out for indices past the entries while there are such indices.
  bool decidedAlone(uint32_t rgb) const;

  // The entry nearest to `rgb` by squared distance of red, green and blue,
  // the lowest index on a tie. Needs at least one entry.
  uint32_t nearest(uint32_t rgb) const;

 private:
  uint32_t entries_ = 0;
  uint32_t searched_ = 0;
  uint32_t reach_ = 0;
  uint32_t pastColour_ = 0;
  std::array<uint32_t, 256> colours_{};
  // Open addressing: colour + 1 in `slotKey_` (0 marks a free slot), and the
  // lowest index holding it. Twice the entries at most, so probes stay short.
  static constexpr uint32_t kSlots = 512;
  std::array<uint32_t, kSlots> slotKey_{};
  std::array<uint16_t, kSlots> slotIndex_{};
  std::array<bool, kSlots> slotTwice_{};  // more than one entry holds the colour
};

// For a file whose pixels are indices into its own colour table: what each
// pair (stored index, file index) gives, worked out once an image, so that
// a pixel costs one look-up whatever the palette holds twice.
class IndexedKeepTable {
 public:
  // `fileColours`: the file's colour table, one colour (rgbKey) an entry;
  // at most 256. Stored indices below palette.reach() only.
  IndexedKeepTable(const PaletteLookup& palette, std::span<const uint32_t> fileColours);

  // The index, or kNoEntry.
  uint32_t at(uint32_t current, uint32_t fileIndex) const {
    return table_[(size_t{current} << 8) | fileIndex];
  }
  // Whether no file index's outcome depends on the stored index: no colour
  // of the file's table is held twice, or is black where stored indices
  // past the entries keep it. Then lowest() is the outcome.
  bool independent() const { return independent_; }
  // The index for the file index whatever the stored one, or kNoEntry;
  // only when independent().
  uint32_t lowest(uint32_t fileIndex) const { return lut_[fileIndex]; }
  // Whether every file index gives itself: a table of 256 entries in the
  // palette's order (an editor that kept it), so rows are copied.
  bool identity() const { return identity_; }
  // Whether every file index decides its index alone and has one: then
  // rows are mapped through byteTable().
  bool complete() const { return complete_; }
  const std::array<uint8_t, 256>& byteTable() const { return byteLut_; }
  uint32_t fileColour(uint32_t fileIndex) const { return fileColours_[fileIndex]; }
  // Whether some entry of the file's table has a colour that only a stored
  // index past the palette's entries can keep, or none can: only then can
  // a pixel turn out to have no index.
  bool mayMiss() const { return mayMiss_; }

 private:
  std::array<uint32_t, 256> fileColours_{};
  static constexpr uint16_t kDependsOnCurrent = 0x8000;
  std::vector<uint16_t> table_;      // reach rows of 256
  std::array<uint16_t, 256> lut_{};  // lowest index, kDependsOnCurrent where it does not decide
  bool mayMiss_ = false;
  bool independent_ = false;
  bool identity_ = false;
  bool complete_ = false;
  std::array<uint8_t, 256> byteLut_{};
};

// What a walk over a file's rows found: pixels that change, and pixels in
// colours the palette does not hold, with the first of them in the
// picture's order (top row first, then left to right).
struct KeepTally {
  uint64_t changed = 0;
  uint64_t misses = 0;
  uint32_t firstX = 0;
  uint32_t firstY = 0;  // counted from the top row
  uint32_t firstColour = 0;

  void miss(uint32_t x, uint32_t yTop, uint32_t rgb) {
    if (misses++ == 0 || yTop < firstY || (yTop == firstY && x < firstX)) {
      firstX = x;
      firstY = yTop;
      firstColour = rgb;
    }
  }
};

// One row by colour: `out` gets the index of each pixel, from the file's
// indices (through `table`) or colours, and the row's stored indices
// `current`. A pixel without an index keeps its stored one in `out` and is
// counted in `tally`, at picture row `yTop`. For indices, `current` may be
// empty when table.independent(): changed pixels are then not counted.
void keepIndexedRow(const IndexedKeepTable& table, std::span<const uint8_t> fileIndices,
                    std::span<const uint8_t> current, std::span<uint8_t> out, uint32_t yTop,
                    KeepTally& tally);
void keepColourRow(const PaletteLookup& palette, std::span<const uint32_t> colours,
                   std::span<const uint8_t> current, std::span<uint8_t> out, uint32_t yTop,
                   KeepTally& tally);

// A colour (rgbKey) as messages give it: "R,G,B".
std::string colourText(uint32_t rgb);

// The refusal of a file with pixels in colours the palette does not hold,
// after "NOT replaced: NAME - ".
std::string keepMissText(const std::string& path, const KeepTally& tally,
                         const PaletteLookup& palette);

}  // namespace tessix
