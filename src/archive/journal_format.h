// The undo journal's on-disk layout: what tessix writes beside an archive
// before it overwrites any of its images, so that a run cut short can be
// mended and a finished run taken back. Pure functions over byte spans;
// all numbers little-endian, every field read and written on its own.
//
//   header  40 bytes: magic "tessix journal\n\x1a" (16); version u32 (1);
//           startTime i64, the run's start in seconds since 1970 (UTC);
//           archiveLength u64, the archive's length at the start; crc u32,
//           the CRC-32 of the 36 bytes before it
//   then records, each opening with a 4-byte tag:
//   "IMAG"  image record, written before an image is overwritten. Its head,
//           42 bytes: index u16; name, 16 bytes, zero-filled; offset u64 and
//           length u64 of the bytes the replace overwrites; headCrc u32,
//           the CRC-32 of the 38 bytes before it. Then the length old
//           bytes, then oldCrc u32, their CRC-32. The head holds the length,
//           so a writer sends the head, the old bytes block by block and the
//           sum last, and a reader checks it all streaming.
//   "DONE"  14 bytes, written once the image is overwritten: index u16;
//           newCrc u32, the CRC-32 of the bytes written; crc u32 of the 10
//           bytes before it. It belongs to the image record just before it.
//   "FINI"  12 bytes, the run is complete: imageRecords u32, how many
//           image records the journal holds; crc u32 of the 8 before it
//   "UNDO"  60 bytes, taking back, written before the first old byte is
//           put back: count u16; 25 image indices u16, the first count of
//           them the images taken back, the rest 0; crc u32 of the 56 before
//
// Every record's length follows from its tag, and the one length inside a
// record (the old bytes') is under its head's sum: a damaged byte reads as
// damage, never as a journal that merely ends early.
//
// A journal holds the header, image records each followed by its done
// record or not, at most one run-complete mark after them and at most one
// taking-back mark after that.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessix {

inline constexpr uint32_t JOURNAL_VERSION = 1;
inline constexpr size_t JOURNAL_MAGIC_LEN = 16;
inline constexpr size_t JOURNAL_HDR_LEN = 40;
inline constexpr size_t JOURNAL_TAG_LEN = 4;
inline constexpr size_t JOURNAL_NAME_LEN = 16;
inline constexpr size_t JOURNAL_IMAGE_HEAD_LEN = 42;
inline constexpr size_t JOURNAL_CRC_LEN = 4;
inline constexpr size_t JOURNAL_DONE_LEN = 14;
inline constexpr size_t JOURNAL_RUN_COMPLETE_LEN = 12;
inline constexpr size_t JOURNAL_TAKING_BACK_MAX = 25;  // as many images as an archive holds
inline constexpr size_t JOURNAL_TAKING_BACK_LEN = 60;

enum class JournalRecord { Image, Done, RunComplete, TakingBack };

struct JournalHeader {
  int64_t startTime = 0;
  uint64_t archiveLength = 0;
};

// An image record's head: which image, and the bytes the replace overwrites.
struct JournalImageHead {
  uint16_t index = 0;
  std::string name;  // at most JOURNAL_NAME_LEN bytes, none of them 0
  uint64_t offset = 0;
  uint64_t length = 0;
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

// The record a tag opens, or nothing for bytes that open none.
std::optional<JournalRecord> journalRecordOf(std::span<const uint8_t> tag);

// An image record's head (a name longer than JOURNAL_NAME_LEN is a
// programming error: std::length_error).
std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> journalImageHeadBytes(const JournalImageHead& head);
// Nothing when the bytes are an undamaged image record head whose area
// ends inside 64 bits (and `out` holds it); otherwise what is wrong.
std::optional<std::string> parseJournalImageHead(std::span<const uint8_t> bytes,
                                                 JournalImageHead& out);

// The 4 bytes of a CRC-32, as the old bytes' sum follows them.
std::array<uint8_t, JOURNAL_CRC_LEN> journalCrcBytes(uint32_t crc);
uint32_t parseJournalCrc(std::span<const uint8_t> bytes);

std::array<uint8_t, JOURNAL_DONE_LEN> journalDoneBytes(uint16_t index, uint32_t newCrc);
std::optional<std::string> parseJournalDone(std::span<const uint8_t> bytes, uint16_t& index,
                                            uint32_t& newCrc);

std::array<uint8_t, JOURNAL_RUN_COMPLETE_LEN> journalRunCompleteBytes(uint32_t imageRecords);
std::optional<std::string> parseJournalRunComplete(std::span<const uint8_t> bytes,
                                                   uint32_t& imageRecords);

// A taking-back mark (more than JOURNAL_TAKING_BACK_MAX indices is a
// programming error: std::length_error).
std::array<uint8_t, JOURNAL_TAKING_BACK_LEN> journalTakingBackBytes(
    std::span<const uint16_t> indices);
std::optional<std::string> parseJournalTakingBack(std::span<const uint8_t> bytes,
                                                  std::vector<uint16_t>& indices);

}  // namespace tessix
