// The PCX line decoder (and encoder) on arbitrary codes.
//
// Input: two bytes of line length (little-endian, 0 taken as 1), one byte
// choosing the reader's block size, one byte choosing how many lines to
// decode in a row and where to split the codes, then the codes.
//
// Holds, for every input: each line gets exactly the bytes asked for, never
// one more (guard bytes around the line stay untouched, and ASan watches the
// exact allocation); the lines are those of a plain byte-at-a-time decoder,
// also across lines and for every block size; the decoder consumes the same
// codes and reports the same end of data; a decode split anywhere gives the
// same line; and encoding any line gives the format's exact codes, which
// decode back to the line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pcx/pcx_codec.h"
#include "pcx/pcx_line_io.h"
#include "support/fuzz_check.h"
#include "support/memory_stream.h"
#include "support/reference_pcx.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

// A line with guard bytes on both sides, in an allocation of its own.
class GuardedLine {
 public:
  explicit GuardedLine(size_t len) : len_(len), bytes_(new uint8_t[len + 2 * kGuard]) {
    std::memset(bytes_.get(), kGuardByte, len + 2 * kGuard);
  }
  std::span<uint8_t> line() { return {bytes_.get() + kGuard, len_}; }
  bool guardsIntact() const {
    for (size_t k = 0; k < kGuard; ++k) {
      if (bytes_[k] != kGuardByte || bytes_[kGuard + len_ + k] != kGuardByte) return false;
    }
    return true;
  }

 private:
  size_t len_;
  std::unique_ptr<uint8_t[]> bytes_;
};

void checkEncoding(std::span<const uint8_t> line) {
  const std::vector<uint8_t> want = refPcxEncodeLine(line);
  // Exactly the room the encoder promises to need, so ASan sees any overrun.
  const size_t room = pcxEncodedMax(line.size());
  std::unique_ptr<uint8_t[]> codes(new uint8_t[room]);
  const size_t n = pcxEncodeLine(line, std::span(codes.get(), room));
  FUZZ_CHECK(n == want.size() && std::equal(want.begin(), want.end(), codes.get()),
             "encoding a %zu-byte line gave %zu code bytes, the format gives %zu", line.size(), n,
             want.size());

  MemoryStream out;
  PcxLineWriter writer(out, 2 + line.size() % 7);
  FUZZ_CHECK(pcxWriteLine(line, writer) == n && writer.flush() && out.bytes() == want,
             "the line writer's codes differ from the encoder's");

  GuardedLine back(line.size());
  const PcxDecodeStep step = pcxDecodeLine(std::span(codes.get(), n), back.line(), 0, true);
  FUZZ_CHECK(back.guardsIntact(), "decoding wrote outside the line");
  FUZZ_CHECK(step.consumed == n && step.produced == line.size() && !step.pastEnd &&
                 std::equal(line.begin(), line.end(), back.line().begin()),
             "a %zu-byte line did not survive encoding and decoding", line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t len = std::max<size_t>(1, data[0] | size_t{data[1]} << 8);
  const size_t block = data[2] == 255 ? STREAM_BLOCK_BYTES : 2 + data[2] % 61;
  const size_t lines = 1 + data[3] % 4;
  const std::span<const uint8_t> codes(data + 4, size - 4);

  // Line after line through the stream reader, against the plain decoder.
  MemoryStream in(std::vector<uint8_t>(codes.begin(), codes.end()));
  PcxLineReader reader(in, block);
  size_t refPos = 0;
  bool refPastEnd = false;
  std::vector<uint8_t> want(len);
  for (size_t n = 0; n < lines; ++n) {
    GuardedLine got(len);
    pcxReadLine(got.line(), reader);
    FUZZ_CHECK(got.guardsIntact(), "line %zu of %zu bytes: the decoder wrote outside it", n, len);
    refPcxDecodeLine(codes, refPos, want, refPastEnd);
    FUZZ_CHECK(std::equal(want.begin(), want.end(), got.line().begin()),
               "line %zu of %zu bytes (block %zu) differs from the plain decoder's", n, len, block);
    FUZZ_CHECK(reader.consumed() == refPos, "line %zu: consumed %llu code bytes, expected %zu", n,
               static_cast<unsigned long long>(reader.consumed()), refPos);
    FUZZ_CHECK(reader.pastEnd() == refPastEnd, "line %zu: end of data %s", n,
               refPastEnd ? "not reported" : "reported too early");
    if (n == 0) checkEncoding(got.line());
  }
  if (!codes.empty()) checkEncoding(codes.first(std::min(len, codes.size())));

  // The first line decoded in two steps, split where the input says.
  const size_t split = codes.empty() ? 0 : (data[3] * 131U + len) % (codes.size() + 1);
  GuardedLine split1(len);
  const PcxDecodeStep first = pcxDecodeLine(codes.first(split), split1.line(), 0, false);
  FUZZ_CHECK(first.consumed <= split && first.produced <= len && !first.pastEnd,
             "a partial decode went past its codes");
  const PcxDecodeStep second =
      pcxDecodeLine(codes.subspan(first.consumed), split1.line(), first.produced, true);
  FUZZ_CHECK(split1.guardsIntact(), "a split decode wrote outside the line");
  size_t pos = 0;
  bool pastEnd = false;
  refPcxDecodeLine(codes, pos, want, pastEnd);
  FUZZ_CHECK(second.produced == len && std::equal(want.begin(), want.end(), split1.line().begin()),
             "decoding split at %zu differs", split);
  FUZZ_CHECK(first.consumed + second.consumed == pos && second.pastEnd == pastEnd,
             "decoding split at %zu consumed %zu code bytes, expected %zu", split,
             first.consumed + second.consumed, pos);
  return 0;
}
