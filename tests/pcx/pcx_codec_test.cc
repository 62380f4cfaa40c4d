// The run-length line codec: the encoding rules, the decoding rules at the
// line's end and the stream's end, and round trips of many line lengths.
#include "pcx/pcx_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "base/fatal_error.h"
#include "pcx/pcx_line_io.h"
#include "pcx_file_builder.h"

namespace tessix::test {
namespace {

Bytes times(size_t n, uint8_t b) {
  return Bytes(n, b);
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the encoder room for the worst case, pcxEncodedMax, then cuts the buffer to the length it
// returns.
Bytes encode(const Bytes& line) {
  Bytes codes(pcxEncodedMax(line.size()));
  codes.resize(pcxEncodeLine(line, codes));
  return codes;
}

struct EncodingRow {
  const char* what;
  Bytes line;
  Bytes codes;
};

// Built once and shared by the encoding test and the decoding test, so each row must hold in both
// directions. A run code is 192 plus the length, at most 63: 64 bytes of 0x07 give FF 07 and a
// lone 07. With 0xD0 the last byte needs C1 in front, since alone it would read as a run code.
const std::vector<EncodingRow>& encodingTable() {
  static const std::vector<EncodingRow> table = {
      {"single byte below 192", {0x05}, {0x05}},
      {"single byte of 192 or more", {0xC8}, {0xC1, 0xC8}},
      {"pair", {0x07, 0x07}, {0xC2, 0x07}},
      {"distinct bytes", {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}},
      {"two high bytes", {0xC0, 0xC1}, {0xC1, 0xC0, 0xC1, 0xC1}},
      {"62 equal", times(62, 0x09), {0xFE, 0x09}},
      {"63 equal", times(63, 0x07), {0xFF, 0x07}},
      {"64 equal", times(64, 0x07), {0xFF, 0x07, 0x07}},
      {"126 equal", times(126, 0x07), {0xFF, 0x07, 0xFF, 0x07}},
      {"127 equal", times(127, 0x07), {0xFF, 0x07, 0xFF, 0x07, 0x07}},
      {"64 equal high bytes", times(64, 0xD0), {0xFF, 0xD0, 0xC1, 0xD0}},
      {"run then literals",
       cat({times(3, 0x00), {0x01, 0xBF, 0xFF}}),
       {0xC3, 0x00, 0x01, 0xBF, 0xC1, 0xFF}},
  };
  return table;
}

TEST(PcxCodec, EncodesByTheRunRules) {
  for (const EncodingRow& row : encodingTable()) {
    EXPECT_EQ(encode(row.line), row.codes) << row.what;
  }
}

TEST(PcxCodec, EveryEncodedRowDecodesBack) {
  for (const EncodingRow& row : encodingTable()) {
    // Filled with 0xAA, a value found in no row, so a byte the decoder fails to store is noticed.
    Bytes line(row.line.size(), 0xAA);
    // The final true says that no more codes will follow, so the decoder has to finish the line
    // with what it has.
    const PcxDecodeStep step = pcxDecodeLine(row.codes, line, 0, true);
    EXPECT_EQ(line, row.line) << row.what;
    EXPECT_EQ(step.consumed, row.codes.size()) << row.what;
    EXPECT_FALSE(step.pastEnd) << row.what;
  }
}

// `consumed` counts code bytes, not line bytes. `pastEnd` is set when the line needed a code that
// wasn't there, not merely when the codes are used up: C3 09 fills a line of 3 exactly and leaves
// it false.
struct DecodingRow {
  const char* what;
  Bytes codes;
  size_t length;
  Bytes line;
  size_t consumed;
  bool pastEnd;
};

TEST(PcxCodec, DecodesTheLineEndAndStreamEndCases) {
  // A cut run loses its remainder: C6 11 for a line of 4 gives four bytes, drops two and uses two
  // codes, so the next line starts at 22. Missing codes read as 255: C2 44 for a line of 66 gives
  // two bytes of 44 and 64 of 255.
  const std::vector<DecodingRow> table = {
      {"zero-count run adds nothing, its value is consumed",
       {0xC0, 0x33, 0x05},
       1,
       {0x05},
       3,
       false},
      {"run cut at the line's end, next code left",
       {0xC6, 0x11, 0x22},
       4,
       times(4, 0x11),
       2,
       false},
      {"stream ends early: 255 for the rest",
       {0xC2, 0x44},
       66,
       cat({{0x44, 0x44}, times(64, 0xFF)}),
       2,
       true},
      {"empty stream", {}, 3, times(3, 0xFF), 0, true},
      {"run code without its value byte repeats 255",
       {0x01, 0xC2},
       5,
       cat({{0x01}, times(4, 0xFF)}),
       2,
       true},
      {"zero-count run code at the very end", {0x01, 0xC0}, 2, {0x01, 0xFF}, 2, true},
      {"line full exactly at the stream's end", {0xC3, 0x09}, 3, times(3, 0x09), 2, false},
      {"literal after a cut run is not taken", {0xC5, 0x01, 0x02}, 5, times(5, 0x01), 2, false},
  };
  for (const DecodingRow& row : table) {
    Bytes line(row.length, 0xAA);
    const PcxDecodeStep step = pcxDecodeLine(row.codes, line, 0, true);
    EXPECT_EQ(line, row.line) << row.what;
    EXPECT_EQ(step.consumed, row.consumed) << row.what;
    EXPECT_EQ(step.pastEnd, row.pastEnd) << row.what;
  }
}

// Lines with long runs, short runs, high bytes and noise, so that every
// branch of the codec is taken many times.
Bytes randomLine(std::mt19937& rng, size_t length) {
  Bytes line;
  line.reserve(length);
  std::uniform_int_distribution<int> kind(0, 3), byte(0, 255), high(192, 255), shortRun(1, 5),
      longRun(1, 200);
  while (line.size() < length) {
    // A quarter of the values is drawn from 192 to 255 on purpose, on top of those that the full
    // range gives, because such bytes need a run code even when they stand alone.
    const auto value = static_cast<uint8_t>(kind(rng) == 0 ? high(rng) : byte(rng));
    // A second draw sets the run: half are single bytes, a quarter 1 to 5 long and a quarter 1 to
    // 200. A run of 200 is cut three times, into 63, 63, 63 and 11.
    const int k = kind(rng);
    const size_t run = k == 0   ? 1
                       : k == 1 ? static_cast<size_t>(shortRun(rng))
                       : k == 2 ? static_cast<size_t>(longRun(rng))
                                : 1;
    // Stops at `length`, so the last run may be shorter than drawn.
    for (size_t i = 0; i < run && line.size() < length; ++i) line.push_back(value);
  }
  return line;
}

TEST(PcxCodec, RoundTripsRandomLinesOfManyLengths) {
  // The fixed seed makes a failure come back on the next run. The distributions may still give
  // other lines with another standard library.
  std::mt19937 rng(20240611);
  // The fixed lengths lie around 63, 126 and 189, where a run has to be cut again, and around
  // powers of two up to 65535.
  std::vector<size_t> lengths = {1,   2,   3,   62,  63,  64,   65,    125,  126,
                                 127, 128, 189, 190, 191, 4095, 65534, 65535};
  std::uniform_int_distribution<size_t> any(1, 65535);
  for (int i = 0; i < 40; ++i) lengths.push_back(any(rng));
  for (size_t length : lengths) {
    const Bytes line = randomLine(rng, length);
    const Bytes codes = encode(line);
    ASSERT_LE(codes.size(), pcxEncodedMax(length));
    Bytes back(length, 0);
    const PcxDecodeStep step = pcxDecodeLine(codes, back, 0, true);
    ASSERT_EQ(back, line) << "length " << length;
    ASSERT_EQ(step.consumed, codes.size()) << "length " << length;
    ASSERT_FALSE(step.pastEnd);
  }
}

TEST(PcxCodec, DecodingResumesAtAnySplitOfTheCodes) {
  // Encodes to 13 bytes: 01, C1 C8, FF 44, C7 44, 02, C2 FF, 03, C5 C0. The 70 equal bytes are
  // split as 63 and 7, so cuts fall inside run codes of several kinds as well as between them.
  const Bytes line = cat({{0x01, 0xC8}, times(70, 0x44), {0x02, 0xFF, 0xFF, 0x03}, times(5, 0xC0)});
  const Bytes codes = encode(line);
  for (size_t cut = 0; cut <= codes.size(); ++cut) {
    Bytes back(line.size(), 0);
    // The false says that more codes will come, so the decoder must stop where they run out
    // instead of filling the line with 255.
    const PcxDecodeStep first = pcxDecodeLine(std::span(codes).first(cut), back, 0, false);
    ASSERT_LE(first.consumed, cut);
    // At most one byte may stay unused: a run code whose value hasn't arrived. At cut 2 the
    // decoder takes 01 and leaves C1.
    ASSERT_GE(first.consumed + 1, cut) << "more than a run code held back at " << cut;
    // Goes on from first.consumed, not from the cut, so that a held-back run code is seen again
    // with its value. first.produced tells where in the same line to continue.
    const PcxDecodeStep second =
        pcxDecodeLine(std::span(codes).subspan(first.consumed), back, first.produced, true);
    ASSERT_EQ(back, line) << "cut at " << cut;
    ASSERT_EQ(first.consumed + second.consumed, codes.size());
    ASSERT_FALSE(second.pastEnd);
  }
}

// The stream wrappers: the same lines whatever the buffer size, runs never
// carried from one call to the next, and the codes that each call consumed.
TEST(PcxLineReader, DecodesTheSameThroughAnyBlockSize) {
  std::mt19937 rng(7);
  std::vector<Bytes> lines;
  Bytes codes;
  for (size_t len : std::vector<size_t>{1, 5, 64, 333, 1000, 7}) {
    lines.push_back(randomLine(rng, len));
    const Bytes c = encode(lines.back());
    codes.insert(codes.end(), c.begin(), c.end());
  }
  // A block of 2 has just enough room for a run code and its value; the largest holds all the
  // codes at once.
  for (size_t block : std::vector<size_t>{2, 3, 7, 64, 100000}) {
    MemoryStream in(codes);
    PcxLineReader reader(in, block);
    for (const Bytes& line : lines) {
      Bytes back(line.size(), 0);
      pcxReadLine(back, reader);
      ASSERT_EQ(back, line) << "block " << block;
    }
    EXPECT_EQ(reader.consumed(), codes.size());
    EXPECT_FALSE(reader.pastEnd());
  }
}

TEST(PcxLineReader, NextLineStartsWithTheCodeAfterACutRun) {
  MemoryStream in(Bytes{0xC6, 0x11, 0x22, 0xC2, 0x33});
  // In blocks of 2 the codes fall as C6 11, 22 C2 and 33, so the last run code arrives apart from
  // its value.
  PcxLineReader reader(in, 2);
  Bytes first(4), second(1), third(2);
  pcxReadLine(first, reader);
  EXPECT_EQ(first, times(4, 0x11));
  EXPECT_EQ(reader.consumed(), 2u);
  pcxReadLine(second, reader);
  EXPECT_EQ(second, Bytes{0x22});
  pcxReadLine(third, reader);
  EXPECT_EQ(third, times(2, 0x33));
  // All five codes are used by now, but no line has lacked one. The flag changes only with the
  // fourth line, which finds nothing and is filled with 255.
  EXPECT_FALSE(reader.pastEnd());
  Bytes fourth(3);
  pcxReadLine(fourth, reader);
  EXPECT_EQ(fourth, times(3, 0xFF));
  EXPECT_TRUE(reader.pastEnd());
}

// Runs that reach past a line's end, line after line: each is cut at the
// line's end in whatever block the codes arrive, and the next line starts
// with the code after it; skipping a line goes just as far.
TEST(PcxLineReader, RunsPastTheLineEndAreCutAndTheNextLineFollows) {
  struct Case {
    const char* what;
    size_t length;
    Bytes codes;
    std::vector<Bytes> lines;
  };
  std::vector<Case> table = {
      {"63-byte runs over 1-byte lines",
       1,
       {0xFF, 0x11, 0xFF, 0x22, 0xC1, 0x33},
       {{0x11}, {0x22}, {0x33}}},
      {"run cut in the line's last byte, literals next",
       3,
       {0x05, 0xFF, 0x11, 0x06, 0x07, 0x08},
       {{0x05, 0x11, 0x11}, {0x06, 0x07, 0x08}}},
      {"high values", 2, {0xFF, 0xC8, 0xFF, 0xFF}, {{0xC8, 0xC8}, {0xFF, 0xFF}}},
  };
  {
    // Long enough for the 64-byte windows: 40 literals, then a run of 63
    // cut after 60 bytes, ten times.
    Case windows{"runs cut after literals, in the window path", 100, {}, {}};
    // Each line has 42 bytes of codes: 40 literals, all below 192 and none equal to its neighbour,
    // then FF and the run's value. 40 + 63 is 3 more than the line's 100 bytes, so the last three
    // are dropped.
    for (uint8_t k = 0; k < 10; ++k) {
      Bytes line;
      for (uint8_t b = 0; b < 40; ++b) line.push_back(static_cast<uint8_t>(b + k));
      windows.codes.insert(windows.codes.end(), line.begin(), line.end());
      windows.codes.insert(windows.codes.end(), {0xFF, static_cast<uint8_t>(0xA0 + k)});
      line.resize(100, static_cast<uint8_t>(0xA0 + k));
      windows.lines.push_back(line);
    }
    table.push_back(windows);
  }
  for (const Case& c : table) {
    for (const size_t block : {size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{1} << 20}) {
      // Each reader moves its own stream, so reading and skipping need separate copies to be
      // compared step by step.
      MemoryStream a(c.codes), b(c.codes);
      PcxLineReader reading(a, block), skipping(b, block);
      for (const Bytes& expected : c.lines) {
        Bytes line(c.length, 0x5A);
        pcxReadLine(line, reading);
        skipping.skipLine(c.length);
        EXPECT_EQ(line, expected) << c.what << ", block " << block;
        // Checked after every line, so the first line where skipping goes another way is the one
        // reported.
        EXPECT_EQ(skipping.consumed(), reading.consumed()) << c.what << ", block " << block;
      }
      EXPECT_EQ(reading.consumed(), c.codes.size()) << c.what << ", block " << block;
      EXPECT_FALSE(reading.pastEnd() || skipping.pastEnd()) << c.what << ", block " << block;
    }
  }
}

TEST(PcxLineWriter, WritesEncodedLinesAndCountsThem) {
  MemoryStream out;
  {
    PcxLineWriter writer(out, 4);  // smaller than a line: every line flushes
    // The return value is the number of code bytes, not of line bytes: 64 times 0xD0 gives FF D0
    // C1 D0, which counts as 4.
    EXPECT_EQ(pcxWriteLine(Bytes{0x05}, writer), 1u);
    EXPECT_EQ(pcxWriteLine(times(64, 0xD0), writer), 4u);
    EXPECT_EQ(pcxWriteLine(Bytes{0x01, 0x02, 0x03}, writer), 3u);
    // Codes may still wait in the block, so the stream is complete only after a successful flush.
    ASSERT_TRUE(writer.flush());
  }
  EXPECT_EQ(out.bytes(), (Bytes{0x05, 0xFF, 0xD0, 0xC1, 0xD0, 0x01, 0x02, 0x03}));
}

TEST(PcxLineWriter, ReportsAStreamThatRefusesBytes) {
  MemoryStream out;
  out.failWritesAfter(4);
  PcxLineWriter writer(out, 16);
  // Eight different bytes below 192, each its own code, so a line that succeeds counts 8.
  const Bytes line = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(pcxWriteLine(line, writer), 8u);  // held in the block
  EXPECT_EQ(pcxWriteLine(line, writer), 0u);  // the block went out short
  // The failure lasts: later lines also return 0, and flush reports it at the end. As the first
  // line still counted 8, a caller can't rely on the line results alone and must check flush.
  EXPECT_EQ(pcxWriteLine(line, writer), 0u);
  EXPECT_FALSE(writer.flush());
}

// The palette is the last 768 bytes; the byte in front of them tells
// whether they are one.
TEST(PcxReadPal, ReadsTheLastBytesAndFindsTheirMarkPuttingTheStreamBack) {
  struct Case {
    const char* what;
    size_t size;
    int front;  // the byte in front of the last 768, or -1 for none
    std::optional<uint64_t> mark;
  };
  // The mark is given as its offset in the file, size - 769: 1000 gives 231 and 769 gives 0. A
  // mark at 0 is therefore different from no mark.
  const std::vector<Case> table = {
      {"marked palette", 1000, 12, 231},
      {"another byte in front: no palette", 1000, 0x77, std::nullopt},
      {"nothing in front", 768, -1, std::nullopt},
      {"the mark is the file's first byte", 769, 12, 0},
  };
  for (const Case& c : table) {
    Bytes file(c.size);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 31 + 5);
    // Skipped for the 768-byte file, where size - 769 would wrap below zero.
    if (c.front >= 0) file[c.size - 769] = static_cast<uint8_t>(c.front);
    MemoryStream in(file);
    // Position 100 is neither the start nor the end, so the check with tell() shows that the old
    // place is restored.
    ASSERT_TRUE(in.seek(100, Whence::Start));
    std::array<uint8_t, 768> pal{};
    EXPECT_EQ(pcxReadPal(pal, in, "x.pcx"), c.mark) << c.what;
    EXPECT_EQ(in.tell(), 100) << c.what;
    // The last 768 bytes are handed over even when no mark stands in front, so a caller has to
    // look at the result before using them as colours.
    EXPECT_TRUE(std::equal(pal.begin(), pal.end(), file.end() - 768)) << c.what;
  }
}

// Codes that end before the stream does: what stands behind them is never
// read, as if the stream ended there.
TEST(PcxLineReader, CodesEndWhereTheCallerSays) {
  const Bytes file = {0x01, 0x02, 0xC3, 0x11, 0xC2, 0x22, 0x0C, 0x33};
  for (const size_t block : {size_t{2}, size_t{64}}) {
    MemoryStream in(file);
    ASSERT_TRUE(in.seek(2, Whence::Start));
    // The 5 is a position in the stream, not a length: starting at 2, the reader may use C3 11 C2
    // only.
    PcxLineReader reader(in, block, 5);  // the run code at 4 loses its value
    Bytes first(3), second(2);
    pcxReadLine(first, reader);
    EXPECT_EQ(first, times(3, 0x11));
    EXPECT_FALSE(reader.pastEnd());
    pcxReadLine(second, reader);
    EXPECT_EQ(second, times(2, 0xFF)) << "block " << block;
    EXPECT_TRUE(reader.pastEnd());
    // Counted from where the reader began, and the run code without a value is included: C3, 11
    // and C2.
    EXPECT_EQ(reader.consumed(), 3u);
  }
}

// Refused as damaged: a real run ends with the fatal text, a check run
// refuses the image.
TEST(PcxReadPal, AFileTooShortEndsTheRun) {
  // One byte short of the 768 that a palette needs.
  MemoryStream in(Bytes(767, 1));
  std::array<uint8_t, 768> pal{};
  try {
    pcxReadPal(pal, in, "dir/SKY.pcx");
    FAIL() << "no error";
  } catch (const ImageRefused& e) {
    // The refusal carries two texts, one for ending the run and one describing the problem, and
    // both must name the file as it was passed in.
    EXPECT_EQ(e.refusal().fatal, "pcxReadPal() Reading PCX palette from file: dir/SKY.pcx");
    EXPECT_EQ(e.refusal().cause, RefusalCause::Damaged);
    EXPECT_EQ(e.refusal().problem, "dir/SKY.pcx ends before its 256-colour palette");
  }
}

}  // namespace
}  // namespace tessix::test
