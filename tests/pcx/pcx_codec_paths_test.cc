// The codec's fast paths (16-byte blocks, packed blocks, 64-byte windows)
// against the run-length rules done the plain way, one byte at a time: on
// every kind of content, at every length and offset where a block or window
// edge meets a run, a line end or the end of the codes given.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gen/natural_archive.h"
#include "pcx/pcx_codec.h"
#include "pcx/pcx_line_io.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

// The encoding rules as written: runs cut at 63, a lone byte below 192
// alone, every other run as 192 + length and the byte.
Bytes referenceEncode(const Bytes& line) {
  Bytes codes;
  size_t i = 0;
  while (i < line.size()) {
    size_t run = 1;
    while (i + run < line.size() && line[i + run] == line[i] && run < 63) ++run;
    if (run == 1 && line[i] < 192) {
      codes.push_back(line[i]);
    } else {
      codes.push_back(static_cast<uint8_t>(192 + run));
      codes.push_back(line[i]);
    }
    i += run;
  }
  return codes;
}

// Decoding as written, for a line of `length` from codes[pos]: the line,
// and pos moved past the codes used (or to the end, which then fills 255).
Bytes referenceDecode(const Bytes& codes, size_t& pos, size_t length, bool& pastEnd) {
  Bytes line;
  while (line.size() < length) {
    if (pos >= codes.size()) {
      pastEnd = true;
      line.resize(length, 255);
      break;
    }
    const uint8_t c = codes[pos++];
    if (c < 192) {
      line.push_back(c);
      continue;
    }
    uint8_t value = 255;
    if (pos < codes.size()) {
      value = codes[pos++];
    } else {
      pastEnd = true;
    }
    for (int k = 0; k < (c & 63) && line.size() < length; ++k) line.push_back(value);
  }
  return line;
}

enum Content { kFlat, kNatural, kRandom, kHigh, kNearCuts, kPairs };

// A line of each kind; kNearCuts has runs of 61 to 65 bytes, so that the
// 63-byte cut falls at every offset of a block, kHigh mostly bytes of 192
// and more, kPairs runs of one and two.
Bytes makeLine(Content content, size_t length, std::mt19937& rng) {
  Bytes line;
  line.reserve(length);
  if (content == kNatural) {
    line.resize(length);
    const gen::NaturalPicture picture(static_cast<uint16_t>(length), 64, 8,
                                      static_cast<uint32_t>(rng() % 1000));
    picture.pictureRow(static_cast<uint32_t>(rng() % 64), line);
    return line;
  }
  while (line.size() < length) {
    size_t run = 1;
    auto value = static_cast<uint8_t>(rng());
    switch (content) {
      case kFlat:
        run = length;
        break;
      case kHigh:
        value = static_cast<uint8_t>(192 + rng() % 64);
        run = 1 + rng() % 3;
        break;
      case kNearCuts:
        run = 61 + rng() % 5;
        break;
      case kPairs:
        run = 1 + rng() % 2;
        break;
      default:
        break;
    }
    for (size_t k = 0; k < run && line.size() < length; ++k) line.push_back(value);
  }
  return line;
}

std::vector<size_t> testLengths() {
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 200; ++n) lengths.push_back(n);
  for (size_t n : {255U, 256U, 257U, 320U, 1023U, 2048U, 4096U, 4097U, 65534U, 65535U})
    lengths.push_back(n);
  return lengths;
}

TEST(PcxCodecPaths, EveryEncoderGivesTheRulesCodes) {
  std::mt19937 rng(99);
  for (const size_t length : testLengths()) {
    for (const Content content : {kFlat, kNatural, kRandom, kHigh, kNearCuts, kPairs}) {
      const Bytes line = makeLine(content, length, rng);
      const Bytes expected = referenceEncode(line);
      for (const PcxEncoderPath path :
           {PcxEncoderPath::Bytes, PcxEncoderPath::Blocks, PcxEncoderPath::PackedBlocks}) {
        // Exactly the room the contract asks for, so that a store past it shows
        // under the address sanitizer.
        Bytes codes(pcxEncodedMax(length));
        const size_t n = pcxEncodeLineBy(path, line, codes);
        codes.resize(n);
        ASSERT_EQ(codes, expected)
            << "length " << length << " content " << content << " path " << static_cast<int>(path);
      }
    }
  }
}

// Arbitrary code bytes, taken as lines of random lengths: runs that reach
// past a line's end, zero-length runs, high values, and the stream's end in
// the middle of a run code. The codes reach the decoder in pieces of random
// sizes, as a block reader hands them on.
TEST(PcxCodecPaths, DecodingAndMeasuringFollowTheRules) {
  std::mt19937 rng(5);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    Bytes codes(1 + rng() % 20000);
    const int kind = round % 4;
    for (auto& c : codes) {
      c = static_cast<uint8_t>(rng());
      if (kind == 1 && c >= 192 && rng() % 4 != 0)
        c = static_cast<uint8_t>(c & 0x7F);  // mostly literals
      if (kind == 2 && rng() % 2 == 0) c = static_cast<uint8_t>(192 | (rng() % 64));  // mostly runs
    }
    if (kind == 3) {  // long runs between long stretches of literals
      codes.clear();
      while (codes.size() < 20000) {
        for (size_t k = rng() % 70; k > 0; --k) codes.push_back(static_cast<uint8_t>(rng() % 192));
        codes.push_back(static_cast<uint8_t>(192 + 40 + rng() % 24));
        codes.push_back(static_cast<uint8_t>(rng()));
      }
    }
    size_t refPos = 0;
    size_t pos = 0;
    size_t measurePos = 0;
    bool refPastEnd = false;
    while (!refPastEnd) {
      const size_t length = 1 + rng() % (rng() % 4 == 0 ? 5000 : 300);
      const Bytes expected = referenceDecode(codes, refPos, length, refPastEnd);

      Bytes line(length, 0x5A);
      PcxDecodeStep step;
      while (step.produced < length) {
        const size_t rest = codes.size() - pos;
        const size_t piece = rng() % 3 == 0 ? rest : std::min<size_t>(rest, rng() % 700);
        const bool ends = piece == rest;
        const PcxDecodeStep s =
            pcxDecodeLine(std::span(codes).subspan(pos, piece), line, step.produced, ends);
        ASSERT_LE(s.consumed, piece);
        pos += s.consumed;
        step.produced = s.produced;
        step.pastEnd = step.pastEnd || s.pastEnd;
      }
      ASSERT_EQ(line, expected);
      ASSERT_EQ(pos, refPos);
      ASSERT_EQ(step.pastEnd, refPastEnd);

      size_t produced = 0;
      bool pastEnd = false;
      while (produced < length) {
        const size_t rest = codes.size() - measurePos;
        const size_t piece = rng() % 2 == 0 ? rest : std::min<size_t>(rest, rng() % 700);
        const PcxDecodeStep s = pcxMeasureLine(std::span(codes).subspan(measurePos, piece), length,
                                               produced, piece == rest);
        ASSERT_LE(s.produced, length);
        measurePos += s.consumed;
        produced = s.produced;
        pastEnd = pastEnd || s.pastEnd;
      }
      ASSERT_EQ(measurePos, refPos);
      ASSERT_EQ(pastEnd, refPastEnd);
    }
  }
}

// A line that ends where a zero-length run follows: the run belongs to the
// next line, wherever the line's end falls among the codes.
TEST(PcxCodecPaths, AZeroLengthRunAfterALineBelongsToTheNextLine) {
  for (size_t length = 1; length <= 200; ++length) {
    Bytes codes(length, 0x21);
    codes.insert(codes.end(), {0xC0, 0x05, 0xC3, 0x06});
    codes.resize(codes.size() + 300, 0x22);
    Bytes line(length);
    const PcxDecodeStep step = pcxDecodeLine(codes, line, 0, true);
    ASSERT_EQ(step.consumed, length);
    ASSERT_EQ(pcxMeasureLine(codes, length, 0, true).consumed, length);
  }
}

// Stretches of literals around long runs, at every offset from a line's end:
// the fast path stores 16 or 64 bytes at a time and must stop short of the
// line's end (the address sanitizer sees a store past it).
TEST(PcxCodecPaths, DecodingNeverStoresPastTheLine) {
  for (size_t literals = 0; literals <= 17; ++literals) {
    for (const uint8_t count : {uint8_t{1}, uint8_t{16}, uint8_t{17}, uint8_t{48}, uint8_t{63}}) {
      Bytes codes;
      while (codes.size() < 2000) {
        for (size_t k = 0; k < literals; ++k) codes.push_back(static_cast<uint8_t>(k + 1));
        codes.push_back(static_cast<uint8_t>(192 + count));
        codes.push_back(0x99);
        for (size_t k = 0; k < 60 - literals; ++k) codes.push_back(static_cast<uint8_t>(100 + k));
      }
      for (size_t length = 60; length <= 300; ++length) {
        size_t pos = 0;
        bool pastEnd = false;
        const Bytes expected = referenceDecode(codes, pos, length, pastEnd);
        Bytes line(length);
        const PcxDecodeStep step = pcxDecodeLine(codes, line, 0, true);
        ASSERT_EQ(line, expected) << literals << " literals, runs of " << int{count} << ", length "
                                  << length;
        ASSERT_EQ(step.consumed, pos);
      }
    }
  }
}

// The reader's skipLine goes exactly as far as readLine, through any block
// size, and meets the stream's end where readLine does.
TEST(PcxCodecPaths, SkippingALineGoesAsFarAsReadingIt) {
  std::mt19937 rng(17);
  Bytes codes(30000);
  for (auto& c : codes) c = static_cast<uint8_t>(rng());
  for (const size_t block : {2U, 3U, 64U, 1000U, 100000U}) {
    MemoryStream a(codes);
    MemoryStream b(codes);
    PcxLineReader reading(a, block);
    PcxLineReader skipping(b, block);
    while (!reading.pastEnd()) {
      const size_t length = 1 + rng() % 3000;
      Bytes line(length);
      reading.readLine(line);
      skipping.skipLine(length);
      ASSERT_EQ(skipping.consumed(), reading.consumed()) << "block " << block;
      ASSERT_EQ(skipping.pastEnd(), reading.pastEnd()) << "block " << block;
    }
  }
}

// Encoded pictures decode back, line after line out of one stream, with the
// codes of the next line right behind: no line takes a code of the next.
TEST(PcxCodecPaths, LinesOfEveryContentComeBack) {
  std::mt19937 rng(3);
  for (const size_t length : {17U, 128U, 129U, 2048U, 3072U, 65534U}) {
    for (const Content content : {kFlat, kNatural, kRandom, kHigh, kNearCuts, kPairs}) {
      std::vector<Bytes> lines;
      Bytes codes;
      for (int k = 0; k < 4; ++k) {
        lines.push_back(makeLine(content, length, rng));
        const Bytes c = referenceEncode(lines.back());
        codes.insert(codes.end(), c.begin(), c.end());
      }
      size_t pos = 0;
      for (const Bytes& expected : lines) {
        Bytes line(length);
        const PcxDecodeStep step = pcxDecodeLine(std::span(codes).subspan(pos), line, 0, true);
        ASSERT_EQ(line, expected) << "length " << length << " content " << content;
        ASSERT_FALSE(step.pastEnd);
        const PcxDecodeStep counted =
            pcxMeasureLine(std::span(codes).subspan(pos), length, 0, true);
        ASSERT_EQ(counted.consumed, step.consumed);
        pos += step.consumed;
      }
      EXPECT_EQ(pos, codes.size());
    }
  }
}

}  // namespace
}  // namespace tessix
