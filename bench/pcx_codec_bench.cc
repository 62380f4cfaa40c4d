// pcxWriteLine and pcxReadLine on lines of 320, 4096 and 65534 bytes with
// flat, natural (shading plus noise, as the natural archives hold) and
// random content, through the codec's own block I/O over memory streams.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gen/natural_archive.h"
#include "pcx/pcx_line_io.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

enum Content { kFlat, kNatural, kRandom };

// A stream that takes every byte and keeps none: the writer's cost alone.
class NullStream : public Stream {
 public:
  size_t read(std::span<uint8_t>) override { return 0; }
  size_t write(std::span<const uint8_t> in) override { return in.size(); }
  bool seek(int64_t, Whence) override { return true; }
  int64_t tell() override { return 0; }
  int64_t size() override { return 0; }
  bool flush() override { return true; }
  bool close() override { return true; }
};

// Distinct lines, so that no branch predictor learns a single one; about
// 4 MiB in all, so they stay in the cache the way a row block does.
std::vector<std::vector<uint8_t>> makeLines(Content content, size_t length) {
  const size_t count = std::max<size_t>(4, (size_t{4} << 20) / length);
  std::vector<std::vector<uint8_t>> lines(count, std::vector<uint8_t>(length));
  if (content == kNatural) {
    const gen::NaturalPicture picture(static_cast<uint16_t>(length), static_cast<uint16_t>(count),
                                      8, 5);
    for (size_t y = 0; y < count; ++y) picture.pictureRow(static_cast<uint32_t>(y), lines[y]);
  } else {
    std::mt19937 rng(11);
    for (auto& line : lines) {
      const auto value = static_cast<uint8_t>(rng());
      for (auto& b : line) b = content == kFlat ? value : static_cast<uint8_t>(rng());
    }
  }
  return lines;
}

void BM_pcxWriteLine(benchmark::State& state, Content content) {
  const auto lines = makeLines(content, static_cast<size_t>(state.range(0)));
  NullStream sink;
  PcxLineWriter writer(sink);
  size_t i = 0, codes = 0, bytes = 0;
  for (auto _ : state) {
    codes += pcxWriteLine(lines[i], writer);
    bytes += lines[i].size();
    if (++i == lines.size()) i = 0;
  }
  writer.flush();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["codes/byte"] = static_cast<double>(codes) / static_cast<double>(bytes);
}

void BM_pcxReadLine(benchmark::State& state, Content content) {
  const auto lines = makeLines(content, static_cast<size_t>(state.range(0)));
  MemoryStream encoded;
  {
    PcxLineWriter writer(encoded);
    for (const auto& line : lines) pcxWriteLine(line, writer);
    writer.flush();
  }
  std::vector<uint8_t> line(lines[0].size());
  size_t bytes = 0;
  while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(lines.size()))) {
    encoded.seek(0, Whence::Start);
    PcxLineReader reader(encoded);
    for (size_t i = 0; i < lines.size(); ++i) {
      pcxReadLine(line, reader);
      benchmark::DoNotOptimize(line.data());
      bytes += line.size();
    }
    if (line != lines.back()) state.SkipWithError("decoded line differs");
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

enum LineEnd { kRunOverruns, kRunFits, kLiterals };

// About 1 MiB of codes for lines of `length` bytes, each line ending as
// `end` says: in a run that reaches 61 bytes past it (the surplus dropped),
// in a run that fits, or in literals (every line then all literals).
std::vector<uint8_t> lineEndCodes(LineEnd end, size_t length, size_t& lines) {
  std::vector<uint8_t> line;
  if (end == kLiterals) {
    for (size_t i = 0; i < length; ++i) line.push_back(static_cast<uint8_t>(i * 7 % 191));
  } else {
    size_t left = length;
    for (; left > 2; left -= std::min<size_t>(left - 2, 63)) {
      line.insert(line.end(), {static_cast<uint8_t>(0xC0 | std::min<size_t>(left - 2, 63)), 0x11});
    }
    line.insert(line.end(), {static_cast<uint8_t>(end == kRunOverruns ? 0xFF : 0xC2), 0x22});
  }
  std::vector<uint8_t> codes;
  for (lines = 0; codes.size() + line.size() <= (size_t{1} << 20); ++lines) {
    codes.insert(codes.end(), line.begin(), line.end());
  }
  return codes;
}

// Code bytes per second through the line reader, decoding (as output's
// check and replace do) or skipping (the check before a replace).
void BM_pcxLineEnds(benchmark::State& state, LineEnd end, bool skip) {
  const auto length = static_cast<size_t>(state.range(0));
  size_t lines = 0;
  MemoryStream encoded(lineEndCodes(end, length, lines));
  std::vector<uint8_t> line(length);
  for (auto _ : state) {
    encoded.seek(0, Whence::Start);
    PcxLineReader reader(encoded);
    for (size_t i = 0; i < lines; ++i) {
      if (skip) {
        reader.skipLine(length);
      } else {
        pcxReadLine(line, reader);
      }
    }
    benchmark::DoNotOptimize(line.data());
    if (reader.pastEnd() || reader.consumed() != encoded.bytes().size())
      state.SkipWithError("codes left over");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(encoded.bytes().size()));
}

void lineEndArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("bytes")->Arg(2)->Arg(320);
}

BENCHMARK_CAPTURE(BM_pcxLineEnds, read_run_overruns, kRunOverruns, false)->Apply(lineEndArgs);
BENCHMARK_CAPTURE(BM_pcxLineEnds, read_run_fits, kRunFits, false)->Apply(lineEndArgs);
BENCHMARK_CAPTURE(BM_pcxLineEnds, read_literals, kLiterals, false)->Apply(lineEndArgs);
BENCHMARK_CAPTURE(BM_pcxLineEnds, skip_run_overruns, kRunOverruns, true)->Apply(lineEndArgs);
BENCHMARK_CAPTURE(BM_pcxLineEnds, skip_run_fits, kRunFits, true)->Apply(lineEndArgs);
BENCHMARK_CAPTURE(BM_pcxLineEnds, skip_literals, kLiterals, true)->Apply(lineEndArgs);

// Line lengths: a 320-pixel game screen, a wide picture, the widest line.
void lineArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("bytes")->Arg(320)->Arg(4096)->Arg(65534);
}

BENCHMARK_CAPTURE(BM_pcxWriteLine, flat, kFlat)->Apply(lineArgs);
BENCHMARK_CAPTURE(BM_pcxWriteLine, natural, kNatural)->Apply(lineArgs);
BENCHMARK_CAPTURE(BM_pcxWriteLine, random, kRandom)->Apply(lineArgs);
BENCHMARK_CAPTURE(BM_pcxReadLine, flat, kFlat)->Apply(lineArgs);
BENCHMARK_CAPTURE(BM_pcxReadLine, natural, kNatural)->Apply(lineArgs);
BENCHMARK_CAPTURE(BM_pcxReadLine, random, kRandom)->Apply(lineArgs);

}  // namespace
}  // namespace tessix
