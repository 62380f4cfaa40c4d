/*
 * Turns the journal's records into bytes and back. Each builder fills a zeroed array at fixed
 * offsets and seals it with a CRC-32 in the last 4 bytes. Each matching parser checks the length,
 * then the contents, and fills its outputs only when everything holds. A bad record comes back as
 * a text or, for a mark, as MarkSlot::Cut, while a wrong span length throws. Offsets are written
 * out in both builder and parser, so a change to one needs the same change to the other.
 */
#include "journal/journal_format.h"

#include <algorithm>
#include <stdexcept>

#include "base/byte_io.h"
#include "base/crc32.h"
#include "base/text_format.h"

namespace tessix {

namespace {

constexpr std::array<uint8_t, JOURNAL_MAGIC_LEN> kMagic = {
    't', 'e', 's', 's', 'i', 'x', ' ', 'j', 'o', 'u', 'r', 'n', 'a', 'l', '\n', 0x1a};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kMarkTag = {'M', 'A', 'R', 'K'};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kImageTag = {'I', 'M', 'A', 'G'};
constexpr std::array<uint8_t, JOURNAL_TAG_LEN> kDoneTag = {'D', 'O', 'N', 'E'};
// The one flag bit in use; parseJournalMark takes a mark with any other bit set as Cut.
constexpr uint32_t kRunCompleteFlag = 1;

// The 64-bit fields, as two 32-bit halves, low half first.
void putU64(ByteWriter& w, size_t off, uint64_t v) {
  // The cast keeps the low 32 bits: 0x100000002 is stored as 2 at off and 1 at off + 4.
  w.u32(off, static_cast<uint32_t>(v));
  w.u32(off + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t getU64(const ByteReader& r, size_t off) {
  return uint64_t{r.u32(off)} | (uint64_t{r.u32(off + 4)} << 32);
}

void putTag(std::span<uint8_t> out, const std::array<uint8_t, JOURNAL_TAG_LEN>& tag) {
  std::copy(tag.begin(), tag.end(), out.begin());
}

// Ends a record: its last 4 bytes become the CRC-32 of all before them.
void sealRecord(std::span<uint8_t> record) {
  // Must be the last step of a builder, since a field written after it would no longer match the
  // sum. The record has to be at least JOURNAL_CRC_LEN bytes long.
  const size_t body = record.size() - JOURNAL_CRC_LEN;
  ByteWriter(record).u32(body, crc32Of(record.first(body)));
}

// Nothing when a record's last 4 bytes are the CRC-32 of the bytes before
// them; else what is wrong, for the record named.
std::optional<std::string> sealProblem(std::span<const uint8_t> record, const char* what) {
  const size_t body = record.size() - JOURNAL_CRC_LEN;
  const uint32_t stored = ByteReader(record).u32(body);
  const uint32_t computed = crc32Of(record.first(body));
  if (stored == computed) return std::nullopt;
  return strFormat("the %s's CRC-32 is %08x, its bytes give %08x", what,
                   static_cast<unsigned>(stored), static_cast<unsigned>(computed));
}

void needLength(std::span<const uint8_t> bytes, size_t length) {
  // Runs first in the parsers, because the comparisons and fixed offsets after it rely on the full
  // length being there.
  if (bytes.size() != length) throw std::out_of_range("journal record of the wrong length");
}

}  // namespace

uint32_t journalImageBit(uint16_t index) {
  // An index out of range gives 0, a bit that is in no set, and so never reaches the shift, which
  // is undefined from 32 up.
  return index < JOURNAL_MARK_IMAGES ? uint32_t{1} << index : 0;
}

std::vector<uint16_t> journalImagesOf(uint32_t set) {
  std::vector<uint16_t> indices;
  // Indices come out in ascending order, whatever order the images were added to the set.
  for (uint16_t i = 0; i < JOURNAL_MARK_IMAGES; ++i) {
    if ((set & journalImageBit(i)) != 0) indices.push_back(i);
  }
  return indices;
}

std::array<uint8_t, JOURNAL_HDR_LEN> journalHeaderBytes(const JournalHeader& header) {
  std::array<uint8_t, JOURNAL_HDR_LEN> out{};
  std::copy(kMagic.begin(), kMagic.end(), out.begin());
  ByteWriter w(out);
  w.u32(16, JOURNAL_VERSION);
  // The signed start time travels as its unsigned bit pattern, and parseJournalHeader casts it
  // back, so negative times survive too.
  putU64(w, 20, static_cast<uint64_t>(header.startTime));
  putU64(w, 28, header.archiveLength);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalHeader(std::span<const uint8_t> bytes, JournalHeader& out) {
  needLength(bytes, JOURNAL_HDR_LEN);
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
  // Compares only as many magic bytes as there are. An empty span therefore passes, 5 bytes must
  // equal the first 5 of the magic, and bytes after the magic are not looked at. A span of full
  // header length is always false, as it is for parseJournalHeader to judge.
  const size_t n = std::min(bytes.size(), kMagic.size());
  return bytes.size() < JOURNAL_HDR_LEN &&
         std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n), kMagic.begin());
}

std::array<uint8_t, JOURNAL_MARK_LEN> journalMarkBytes(const JournalMark& mark) {
  // parseJournalMark takes number 0 as Cut, so such a mark could be written but never read back.
  if (mark.seq == 0) throw std::logic_error("journal: a mark numbered 0");
  std::array<uint8_t, JOURNAL_MARK_LEN> out{};
  putTag(out, kMarkTag);
  ByteWriter w(out);
  w.u32(4, mark.seq);
  w.u32(8, mark.runComplete ? kRunCompleteFlag : 0);
  w.u32(12, mark.imageRecords);
  w.u32(16, mark.takenBack);
  w.u32(20, mark.taking);
  w.u32(24, mark.notRestored);
  w.u32(28, mark.refused);
  sealRecord(out);
  return out;
}

MarkSlot parseJournalMark(std::span<const uint8_t> bytes, size_t slot, JournalMark& out) {
  needLength(bytes, JOURNAL_MARK_LEN);
  // Must come before the tag test, which would call an all-zero slot Cut instead of Empty.
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) {
    return MarkSlot::Empty;
  }
  // Only whether there is a problem counts here; the text is dropped.
  if (!std::equal(kMarkTag.begin(), kMarkTag.end(), bytes.begin()) || sealProblem(bytes, "mark")) {
    return MarkSlot::Cut;
  }
  const ByteReader r(bytes);
  const uint32_t seq = r.u32(4);
  const uint32_t flags = r.u32(8);
  // Mark number n belongs in slot n % JOURNAL_MARK_SLOTS, so a mark with a good sum still counts
  // as Cut when found in another slot.
  if (seq == 0 || seq % JOURNAL_MARK_SLOTS != slot || (flags & ~kRunCompleteFlag) != 0) {
    return MarkSlot::Cut;
  }
  out.seq = seq;
  out.runComplete = (flags & kRunCompleteFlag) != 0;
  out.imageRecords = r.u32(12);
  out.takenBack = r.u32(16);
  out.taking = r.u32(20);
  out.notRestored = r.u32(24);
  out.refused = r.u32(28);
  return MarkSlot::Whole;
}

std::optional<JournalRecord> journalRecordOf(std::span<const uint8_t> tag) {
  // Takes the tag alone, so a caller can learn the kind, and with it the length, before reading
  // the rest. A mark's tag gives nothing here, as does an unknown one.
  needLength(tag, JOURNAL_TAG_LEN);
  auto is = [&](const std::array<uint8_t, JOURNAL_TAG_LEN>& t) {
    return std::equal(t.begin(), t.end(), tag.begin());
  };
  if (is(kImageTag)) return JournalRecord::Image;
  if (is(kDoneTag)) return JournalRecord::Done;
  return std::nullopt;
}

std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> journalImageHeadBytes(const JournalImageHead& head) {
  if (head.name.size() > JOURNAL_NAME_LEN) throw std::length_error("journal: image name too long");
  // The parser makes the same check. For example, 1024 palette bytes and 3 rows of 10 need a
  // length of 1054.
  if (uint64_t{head.palLen} + uint64_t{head.rowLen} * head.rows != head.length) {
    throw std::length_error("journal: an image record's parts are not its length");
  }
  std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> out{};
  putTag(out, kImageTag);
  ByteWriter w(out);
  w.u16(4, head.index);
  // A shorter name is followed by the array's zeros, which end it for the parser; one of exactly
  // JOURNAL_NAME_LEN bytes has no zero after it.
  std::copy(head.name.begin(), head.name.end(), out.begin() + 6);
  putU64(w, 22, head.offset);
  putU64(w, 30, head.length);
  w.u32(38, head.palLen);
  w.u32(42, head.rowLen);
  w.u32(46, head.rows);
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
  // Compares by subtraction because offset + length could itself wrap. With an offset 9 below the
  // maximum, a length of 9 passes and 10 is refused.
  if (length > UINT64_MAX - offset) {
    return strFormat("the image record's %llu bytes at offset %llu end past 64 bits",
                     static_cast<unsigned long long>(length),
                     static_cast<unsigned long long>(offset));
  }
  const uint32_t palLen = r.u32(38);
  const uint32_t rowLen = r.u32(42);
  const uint32_t rows = r.u32(46);
  // Both factors below 2^32: the product fits 64 bits, and so does the sum.
  if (uint64_t{palLen} + uint64_t{rowLen} * rows != length) {
    return strFormat("the image record's %u palette bytes and %u rows of %u bytes are not its %llu",
                     palLen, rows, rowLen, static_cast<unsigned long long>(length));
  }
  const auto name = bytes.subspan(6, JOURNAL_NAME_LEN);
  // Assigned only now that no check can fail, so a refused record leaves `out` as it was.
  out.index = r.u16(4);
  // The name ends at its first zero byte, or at the field's end when it has none.
  out.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
  out.offset = offset;
  out.length = length;
  out.palLen = palLen;
  out.rowLen = rowLen;
  out.rows = rows;
  return std::nullopt;
}

uint64_t journalSumsLength(const JournalImageHead& head) {
  // One sum for the palette and one per row, then one more CRC: 3 rows give (3 + 1) * 4 + 4 = 20
  // bytes. Widening before the + 1 keeps the largest row count from wrapping to 0.
  return (uint64_t{head.rows} + 1) * JOURNAL_CRC_LEN + JOURNAL_CRC_LEN;
}

std::array<uint8_t, JOURNAL_CRC_LEN> journalCrcBytes(uint32_t crc) {
  std::array<uint8_t, JOURNAL_CRC_LEN> out{};
  ByteWriter(out).u32(0, crc);
  return out;
}

uint32_t parseJournalCrc(std::span<const uint8_t> bytes) {
  // These 4 bytes carry no seal of their own, so any value is accepted.
  needLength(bytes, JOURNAL_CRC_LEN);
  return ByteReader(bytes).u32(0);
}

std::array<uint8_t, JOURNAL_DONE_LEN> journalDoneBytes(uint16_t index, uint32_t newCrc) {
  std::array<uint8_t, JOURNAL_DONE_LEN> out{};
  putTag(out, kDoneTag);
  ByteWriter w(out);
  w.u16(4, index);
  w.u32(6, newCrc);
  sealRecord(out);
  return out;
}

std::optional<std::string> parseJournalDone(std::span<const uint8_t> bytes, uint16_t& index,
                                            uint32_t& newCrc) {
  needLength(bytes, JOURNAL_DONE_LEN);
  // On a problem, index and newCrc keep the values the caller had in them.
  if (auto problem = sealProblem(bytes, "done record")) return problem;
  const ByteReader r(bytes);
  index = r.u16(4);
  newCrc = r.u32(6);
  return std::nullopt;
}

}  // namespace tessix
