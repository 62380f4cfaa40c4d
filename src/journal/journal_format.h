// The undo journal's on-disk layout: what tessix writes beside an archive
// before it overwrites any of its images, so that a run cut short can be
// mended and a finished run taken back. Pure functions over byte spans;
// all numbers little-endian, every field read and written on its own.
//
//   header  40 bytes: magic "tessix journal\n\x1a" (16); version u32 (2);
//           startTime i64, the run's start in seconds since 1970 (UTC);
//           archiveLength u64, the archive's length at the start; crc u32,
//           the CRC-32 of the 36 bytes before it
//   marks   two slots of 36 bytes from byte 40, written as zeros with the
//           header: the room the run's end and every taking back write
//           their state into, in place, so that neither needs a byte more
//           on the disk. A mark: "MARK" (4); seq u32, 1 and up, the mark
//           with the higher number counts (mark seq lies in slot seq % 2, so
//           the one before it stays whole while the next is written);
//           flags u32, bit 0 the run is complete; imageRecords u32, how
//           many image records the complete run holds; then four sets of
//           images, bit i for image index i: takenBack (their old bytes
//           are back), taking (a taking back of them has begun), notRestored
//           (recovery found their bytes changed and left them), refused (a
//           taking back left them, changed since); crc u32 of the 32 before.
//   then records from byte 112, each opening with a 4-byte tag:
//   "IMAG"  image record, written before an image is overwritten. Its head,
//           54 bytes: index u16; name, 16 bytes, zero-filled; offset u64 and
//           length u64 of the bytes the replace overwrites; palLen u32,
//           rowLen u32 and rows u32, how those bytes divide into the palette
//           entries and the stored rows (length = palLen + rowLen * rows);
//           headCrc u32, the CRC-32 of the 50 bytes before it. Then the new
//           sums: 1 + rows u32, the CRC-32 of the palette area and of each
//           stored row (bottom first) as the replace writes them, and
//           sumsCrc u32, the CRC-32 of the sums' bytes. Then the length old
//           bytes, then oldCrc u32, their CRC-32. The head holds every
//           length, so a writer sends the head, the sums, the old bytes block
//           by block and the sum last, and a reader checks it all streaming.
//   "DONE"  14 bytes, written once the image is overwritten: index u16;
//           newCrc u32, the CRC-32 of the bytes written; crc u32 of the 10
//           bytes before it. It belongs to the image record just before it.
//
// Every record's length follows from its tag, and the lengths inside a
// record are under its head's sum: a damaged byte reads as damage, never as
// a journal that merely ends early. A mark slot that does not hold a whole
// mark reads as a mark whose write was cut, and the other slot counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessix {

inline constexpr uint32_t JOURNAL_VERSION = 2;
inline constexpr size_t JOURNAL_MAGIC_LEN = 16;
inline constexpr size_t JOURNAL_HDR_LEN = 40;
inline constexpr size_t JOURNAL_MARK_LEN = 36;
inline constexpr size_t JOURNAL_MARK_SLOTS = 2;
// Where the records start: after the header and the marks' room.
inline constexpr size_t JOURNAL_START = JOURNAL_HDR_LEN + JOURNAL_MARK_SLOTS * JOURNAL_MARK_LEN;
inline constexpr size_t JOURNAL_TAG_LEN = 4;
inline constexpr size_t JOURNAL_NAME_LEN = 16;
inline constexpr size_t JOURNAL_IMAGE_HEAD_LEN = 54;
inline constexpr size_t JOURNAL_CRC_LEN = 4;
inline constexpr size_t JOURNAL_DONE_LEN = 14;
// The sets of images a mark holds have a bit for each index below this.
inline constexpr uint32_t JOURNAL_MARK_IMAGES = 32;

enum class JournalRecord { Image, Done };

struct JournalHeader {
  int64_t startTime = 0;
  uint64_t archiveLength = 0;
};

// The state a mark records; seq 0 is the state before any mark was written.
struct JournalMark {
  uint32_t seq = 0;
  bool runComplete = false;
  uint32_t imageRecords = 0;
  uint32_t takenBack = 0;
  uint32_t taking = 0;
  uint32_t notRestored = 0;
  uint32_t refused = 0;

  bool operator==(const JournalMark&) const = default;
};

// A set's bit for image `index`; 0 for an index past the sets' bits.
uint32_t journalImageBit(uint16_t index);
// The indices a set holds, lowest first.
std::vector<uint16_t> journalImagesOf(uint32_t set);

// An image record's head: which image, and the bytes the replace overwrites.
struct JournalImageHead {
  uint16_t index = 0;
  std::string name;  // at most JOURNAL_NAME_LEN bytes, none of them 0
  uint64_t offset = 0;
  uint64_t length = 0;
  uint32_t palLen = 0;  // the palette entries' bytes, at offset
  uint32_t rowLen = 0;  // then rows of this many bytes, bottom row first
  uint32_t rows = 0;
};

// The header's bytes.
std::array<uint8_t, JOURNAL_HDR_LEN> journalHeaderBytes(const JournalHeader& header);
// Nothing when the JOURNAL_HDR_LEN bytes are a header of this version (and
// `out` holds it); otherwise what is wrong: no journal, another version, or
// a damaged header.
std::optional<std::string> parseJournalHeader(std::span<const uint8_t> bytes, JournalHeader& out);
// Whether bytes fewer than a header can be the start of one: a journal cut
// short before its header was whole, not some other file.
bool couldStartJournalHeader(std::span<const uint8_t> bytes);

// A mark's bytes (its seq, 1 or more, says which slot it goes to).
std::array<uint8_t, JOURNAL_MARK_LEN> journalMarkBytes(const JournalMark& mark);
enum class MarkSlot {
  Empty,  // zeros: no mark was written there yet
  Whole,  // a mark, in `out`
  Cut,    // anything else: a write of it cut short, or damage
};
// What mark slot `slot` (0 or 1) holds.
MarkSlot parseJournalMark(std::span<const uint8_t> bytes, size_t slot, JournalMark& out);
// Where mark slot `slot` lies in the journal.
inline constexpr int64_t journalMarkOffset(size_t slot) {
  return static_cast<int64_t>(JOURNAL_HDR_LEN + slot * JOURNAL_MARK_LEN);
}

// The record a tag opens, or nothing for bytes that open none.
std::optional<JournalRecord> journalRecordOf(std::span<const uint8_t> tag);

// An image record's head (a name longer than JOURNAL_NAME_LEN, or parts
// that do not add up to the length, is a programming error:
// std::length_error).
std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> journalImageHeadBytes(const JournalImageHead& head);
// Nothing when the bytes are an undamaged image record head whose area
// ends inside 64 bits and whose parts add up to its length (and `out`
// holds it); otherwise what is wrong.
std::optional<std::string> parseJournalImageHead(std::span<const uint8_t> bytes,
                                                 JournalImageHead& out);
// How many bytes the new sums of an image record take, their own sum included.
uint64_t journalSumsLength(const JournalImageHead& head);

// The 4 bytes of a CRC-32, as the sums and the old bytes' sum are written.
std::array<uint8_t, JOURNAL_CRC_LEN> journalCrcBytes(uint32_t crc);
uint32_t parseJournalCrc(std::span<const uint8_t> bytes);

std::array<uint8_t, JOURNAL_DONE_LEN> journalDoneBytes(uint16_t index, uint32_t newCrc);
std::optional<std::string> parseJournalDone(std::span<const uint8_t> bytes, uint16_t& index,
                                            uint32_t& newCrc);

}  // namespace tessix
