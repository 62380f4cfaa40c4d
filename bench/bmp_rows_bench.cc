// The BMP row transfer: a block of stored rows padded into BMP file rows,
// as bmpOutput moves rows whose length is no multiple of 4 (other rows go
// out from the block they were read into, with no copy at all): rows of
// 319, 4095 and 65534 bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bmp/bmp_rows.h"
#include "platform/stream.h"

namespace tessix {
namespace {

void BM_bmpRowTransfer(benchmark::State& state) {
  const auto storedRow = static_cast<uint32_t>(state.range(0));
  const uint32_t fileRow = (storedRow + 3) / 4 * 4;
  const size_t rows = std::max<size_t>(1, STREAM_BLOCK_BYTES / fileRow);
  std::vector<uint8_t> stored(rows * storedRow);
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 13 + i / 977);
  std::vector<uint8_t> file(rows * fileRow);
  for (auto _ : state) {
    padBmpRowBlock(stored, storedRow, file, fileRow);
    benchmark::DoNotOptimize(file.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stored.size()));
}

BENCHMARK(BM_bmpRowTransfer)->ArgName("bytes")->Arg(319)->Arg(4095)->Arg(65534);

}  // namespace
}  // namespace tessix
