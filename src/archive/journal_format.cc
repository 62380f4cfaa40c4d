/*
 * Builds and parses the journal's fixed-length pieces in memory, without state and without any
 * reading or writing of files. A builder starts from a zeroed array, puts in the magic or tag and
 * the fields at fixed offsets, and seals last, because the sum covers everything before it. A
 * parser of a sealed piece checks length and sum before it stores a field, so the caller's outputs
 * stay as they were when a problem is returned. A wrong length is thrown as the caller's mistake,
 * while damaged bytes come back as text.
 */
#include "archive/journal_format.h"

#include <algorithm>
#include <stdexcept>

#include "base/byte_io.h"
#include "base/crc32.h"
#include "base/text_format.h"

namespace tessix {

namespace {

// Spelled out byte by byte so that no closing zero is counted: 14 characters of text, the newline
// and 0x1a make the 16.
constexpr std::array<uint8_t, JOURNAL_MAGIC_LEN> kMagic = {
    't', 'e', 's', 's', 'i', 'x', ' ', 'j', 'o', 'u', 'r', 'n', 'a', 'l', '\n', 0x1a};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kImageTag = {'I', 'M', 'A', 'G'};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kDoneTag = {'D', 'O', 'N', 'E'};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kRunCompleteTag = {'F', 'I', 'N', 'I'};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kTakingBackTag = {'U', 'N', 'D', 'O'};

// The 64-bit fields, as two 32-bit halves, low half first.
void putU64(ByteWriter& w, size_t off, uint64_t v) {
  // The cast drops the high half: 0x100000002 is stored as 2, then 1.
  w.u32(off, static_cast<uint32_t>(v));
  w.u32(off + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t getU64(const ByteReader& r, size_t off) {
  // Each half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return uint64_t{r.u32(off)} | (uint64_t{r.u32(off + 4)} << 32);
}

void putTag(std::span<uint8_t> out, const std::array<uint8_t, JOURNAL_TAG_LEN>& tag) {
  std::copy(tag.begin(), tag.end(), out.begin());
}

// Ends a record: its last 4 bytes become the CRC-32 of all before them.
void sealRecord(std::span<uint8_t> record) {
  // In the 40-byte header the body is 36 bytes and the sum takes bytes 36 to 39. Fields written
  // after this call would no longer match the sum.
  const size_t body = record.size() - JOURNAL_CRC_LEN;
  ByteWriter(record).u32(body, crc32Of(record.first(body)));
}

// Nothing when a record's last 4 bytes are the CRC-32 of the bytes before
// them; else what is wrong, for the record named.
std::optional<std::string> sealProblem(std::span<const uint8_t> record, const char* what) {
  // The parsers call needLength first; on a record under 4 bytes this subtraction would wrap.
  const size_t body = record.size() - JOURNAL_CRC_LEN;
  const uint32_t stored = ByteReader(record).u32(body);
  const uint32_t computed = crc32Of(record.first(body));
  if (stored == computed) return std::nullopt;
  return strFormat("the %s's CRC-32 is %08x, its bytes give %08x", what,
                   static_cast<unsigned>(stored), static_cast<unsigned>(computed));
}

// The parsers read at fixed offsets after this check, so it must come before any field is touched.
void needLength(std::span<const uint8_t> bytes, size_t length) {
  if (bytes.size() != length) throw std::out_of_range("journal record of the wrong length");
}

}  // namespace

std::array<uint8_t, JOURNAL_HDR_LEN> journalHeaderBytes(const JournalHeader& header) {
  std::array<uint8_t, JOURNAL_HDR_LEN> out{};
  std::copy(kMagic.begin(), kMagic.end(), out.begin());
  ByteWriter w(out);
  w.u32(16, JOURNAL_VERSION);
  // A time before 1970 is kept as its two's complement bits, and the parser's cast back to int64_t
  // restores the sign.
  putU64(w, 20, static_cast<uint64_t>(header.startTime));
  putU64(w, 28, header.archiveLength);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalHeader(std::span<const uint8_t> bytes, JournalHeader& out) {
  needLength(bytes, JOURNAL_HDR_LEN);
  // Tested first, so that a foreign file is called no journal instead of a damaged one or one of
  // another version.
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return "it is no tessix journal";
  const ByteReader r(bytes);
  // The version comes before the sum: another version may sum otherwise.
  if (const uint32_t version = r.u32(16); version != JOURNAL_VERSION) {
    return strFormat("its format version is %u, and this tessix reads version %u", version,
                     JOURNAL_VERSION);
  }
  if (auto problem = sealProblem(bytes, "header")) return problem;
  out.startTime = static_cast<int64_t>(getU64(r, 20));
  out.archiveLength = getU64(r, 28);
  return std::nullopt;
}

bool couldStartJournalHeader(std::span<const uint8_t> bytes) {
  // Only the bytes present are compared: 5 bytes must read "tessi", while 20 bytes must hold the
  // whole magic and the last 4 go unchecked. An empty input passes, so an empty file counts as a
  // journal cut short.
  const size_t n = std::min(bytes.size(), kMagic.size());
  return bytes.size() < JOURNAL_HDR_LEN &&
         std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n), kMagic.begin());
}

std::optional<JournalRecord> journalRecordOf(std::span<const uint8_t> tag) {
  needLength(tag, JOURNAL_TAG_LEN);
  auto is = [&](const std::array<uint8_t, JOURNAL_TAG_LEN>& t) {
    return std::equal(t.begin(), t.end(), tag.begin());
  };
  if (is(kImageTag)) return JournalRecord::Image;
  if (is(kDoneTag)) return JournalRecord::Done;
  if (is(kRunCompleteTag)) return JournalRecord::RunComplete;
  if (is(kTakingBackTag)) return JournalRecord::TakingBack;
  return std::nullopt;
}

std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> journalImageHeadBytes(const JournalImageHead& head) {
  // Must come before the copy below, since a longer name would run into the offset at byte 22. A
  // name of exactly 16 bytes fills bytes 6 to 21 and has no zero after it.
  if (head.name.size() > JOURNAL_NAME_LEN) throw std::length_error("journal: image name too long");
  std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> out{};
  putTag(out, kImageTag);
  ByteWriter w(out);
  w.u16(4, head.index);
  std::copy(head.name.begin(), head.name.end(), out.begin() + 6);
  putU64(w, 22, head.offset);
  putU64(w, 30, head.length);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalImageHead(std::span<const uint8_t> bytes,
                                                 JournalImageHead& out) {
  needLength(bytes, JOURNAL_IMAGE_HEAD_LEN);
  if (auto problem = sealProblem(bytes, "image record")) return problem;
  const ByteReader r(bytes);
  const uint64_t offset = getU64(r, 22);
  const uint64_t length = getU64(r, 30);
  // Written as a subtraction because offset + length could itself wrap. When offset is UINT64_MAX
  // - 9, a length of 9 passes and 10 is refused.
  if (length > UINT64_MAX - offset) {
    return strFormat("the image record's %llu bytes at offset %llu end past 64 bits",
                     static_cast<unsigned long long>(length),
                     static_cast<unsigned long long>(offset));
  }
  const auto name = bytes.subspan(6, JOURNAL_NAME_LEN);
  out.index = r.u16(4);
  // The search ends at the first zero or at the field's end, so a name of all 16 bytes is read
  // whole.
  out.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
  out.offset = offset;
  out.length = length;
  return std::nullopt;
}

std::array<uint8_t, JOURNAL_CRC_LEN> journalCrcBytes(uint32_t crc) {
  std::array<uint8_t, JOURNAL_CRC_LEN> out{};
  ByteWriter(out).u32(0, crc);
  return out;
}

// Any 4 bytes are accepted here; the caller has to compare the value with the sum of the old bytes
// it read.
uint32_t parseJournalCrc(std::span<const uint8_t> bytes) {
  needLength(bytes, JOURNAL_CRC_LEN);
  return ByteReader(bytes).u32(0);
}

std::array<uint8_t, JOURNAL_DONE_LEN> journalDoneBytes(uint16_t index, uint32_t newCrc) {
  std::array<uint8_t, JOURNAL_DONE_LEN> out{};
  putTag(out, kDoneTag);
  ByteWriter w(out);
  // Index at 4, new sum at 6 and the seal at 10 fill the 14 bytes exactly.
  w.u16(4, index);
  w.u32(6, newCrc);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalDone(std::span<const uint8_t> bytes, uint16_t& index,
                                            uint32_t& newCrc) {
  needLength(bytes, JOURNAL_DONE_LEN);
  if (auto problem = sealProblem(bytes, "done record")) return problem;
  const ByteReader r(bytes);
  index = r.u16(4);
  newCrc = r.u32(6);
  return std::nullopt;
}

std::array<uint8_t, JOURNAL_RUN_COMPLETE_LEN> journalRunCompleteBytes(uint32_t imageRecords) {
  std::array<uint8_t, JOURNAL_RUN_COMPLETE_LEN> out{};
  putTag(out, kRunCompleteTag);
  // The reader compares this count with the image records it has read.
  ByteWriter(out).u32(4, imageRecords);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalRunComplete(std::span<const uint8_t> bytes,
                                                   uint32_t& imageRecords) {
  needLength(bytes, JOURNAL_RUN_COMPLETE_LEN);
  if (auto problem = sealProblem(bytes, "run-complete mark")) return problem;
  imageRecords = ByteReader(bytes).u32(4);
  return std::nullopt;
}

std::array<uint8_t, JOURNAL_TAKING_BACK_LEN> journalTakingBackBytes(
    std::span<const uint16_t> indices) {
  // Keeps the indices clear of the seal: the 25th goes to 6 + 2 * 24 = 54, and the sum starts at
  // 56.
  if (indices.size() > JOURNAL_TAKING_BACK_MAX) {
    throw std::length_error("journal: too many images to take back");
  }
  std::array<uint8_t, JOURNAL_TAKING_BACK_LEN> out{};
  putTag(out, kTakingBackTag);
  ByteWriter w(out);
  w.u16(4, static_cast<uint16_t>(indices.size()));
  for (size_t i = 0; i < indices.size(); ++i) w.u16(6 + 2 * i, indices[i]);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalTakingBack(std::span<const uint8_t> bytes,
                                                  std::vector<uint16_t>& indices) {
  needLength(bytes, JOURNAL_TAKING_BACK_LEN);
  if (auto problem = sealProblem(bytes, "taking-back mark")) return problem;
  const ByteReader r(bytes);
  const size_t count = r.u16(4);
  // A matching sum does not bound the count. With 26, the last index would be read from byte 56,
  // which is the sum itself.
  if (count > JOURNAL_TAKING_BACK_MAX) {
    return strFormat("the taking-back mark names %u images, more than an archive holds",
                     static_cast<unsigned>(count));
  }
  // Cleared only after all checks, so a reused vector neither keeps old entries nor loses them on
  // a problem.
  indices.clear();
  for (size_t i = 0; i < count; ++i) indices.push_back(r.u16(6 + 2 * i));
  return std::nullopt;
}

}  // namespace tessix
