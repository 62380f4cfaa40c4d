// The BMP run-length decoder on 1 MiB streams of one kind of code each, for
// a row 2 pixels wide: what the stream costs per byte should not depend on
// the kind of code, runs reaching far past the row's end among them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bmp/bmp_rle.h"

namespace tessix {
namespace {

enum Codes {
  kRunsPastRowEnd,  // FF 01: runs of 255 in a row of 2, never ending the row
  kDeltas,          // 00 02 FF 00: moves 255 pixels right, never ending the row
  kRowRuns,         // 02 01 00 00: each row drawn by one run and ended
  kAbsolute,        // 00 FF and 255 indices (padded), mostly past the row's end
};

std::vector<uint8_t> makeStream(Codes codes, uint32_t bits) {
  std::vector<uint8_t> unit;
  switch (codes) {
    case kRunsPastRowEnd:
      unit = {0xFF, 0x01};
      break;
    case kDeltas:
      unit = {0x00, 0x02, 0xFF, 0x00};
      break;
    case kRowRuns:
      unit = {0x02, 0x01, 0x00, 0x00};
      break;
    case kAbsolute:
      unit = {0x00, 0xFF};
      for (unsigned i = 0; i < (bits == 8 ? 256U : 128U); ++i)
        unit.push_back(static_cast<uint8_t>(i * 7));
      break;
  }
  std::vector<uint8_t> stream;
  while (stream.size() + unit.size() <= (size_t{1} << 20))
    stream.insert(stream.end(), unit.begin(), unit.end());
  return stream;
}

void BM_rleDecode(benchmark::State& state, Codes codes, uint32_t bits) {
  const std::vector<uint8_t> stream = makeStream(codes, bits);
  std::vector<uint8_t> row(2);
  for (auto _ : state) {
    RleState rle;
    size_t pos = 0;
    while (pos < stream.size()) {
      const RleStep step = rleDecodeRow(std::span(stream).subspan(pos), true, bits, rle, row);
      pos += step.consumed;
      if (step.status != RleStatus::RowDone) {
        state.SkipWithError("the stream did not decode");
        break;
      }
    }
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
}

BENCHMARK_CAPTURE(BM_rleDecode, rle8_runs_past_row_end, kRunsPastRowEnd, 8);
BENCHMARK_CAPTURE(BM_rleDecode, rle4_runs_past_row_end, kRunsPastRowEnd, 4);
BENCHMARK_CAPTURE(BM_rleDecode, rle8_deltas, kDeltas, 8);
BENCHMARK_CAPTURE(BM_rleDecode, rle8_row_runs, kRowRuns, 8);
BENCHMARK_CAPTURE(BM_rleDecode, rle8_absolute, kAbsolute, 8);
BENCHMARK_CAPTURE(BM_rleDecode, rle4_absolute, kAbsolute, 4);

}  // namespace
}  // namespace tessix
