// The PNG writer and reader on natural pictures (as the natural archives
// hold) of 1024x1024: palette indices and RGB, with the compression tessix
// writes with and the alternatives it was chosen from. The counter
// file_bytes is the size of the file written, to set against the speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gen/natural_archive.h"
#include "png/png_reader.h"
#include "png/png_writer.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

// Prepares one generated picture outside the timed loop, then runs the whole encoder or decoder
// over memory streams in each iteration. The same helper that encodes the picture is what the
// write benchmark times and what gives the read benchmark its input. The writer and reader calls
// yield something that tests true on failure, so results are negated and folded into one flag that
// stops further calls after the first failure. Speeds count the bytes of the unpacked rows in both
// directions, so they can be compared whatever the file size.
constexpr uint16_t kSize = 1024;

struct Picture {
  PngImage image;
  std::vector<std::vector<uint8_t>> rows;
};

Picture naturalPicture(PngColour colour) {
  // The generator takes bits per whole pixel, while the header below gets 8 for both colours
  // because PNG counts bits per sample: three samples of 8 make 24.
  const uint8_t bits = colour == PngColour::Palette ? 8 : 24;
  const gen::NaturalPicture natural(kSize, kSize, bits, 3);
  Picture p;
  p.image.header = {kSize, kSize, 8, colour, false};
  p.image.software = "tessix 1.32";
  if (colour == PngColour::Palette) {
    const std::vector<uint8_t> pal = natural.palette();
    // Generated entries are 4 bytes and PNG entries 3, so the fourth is dropped: entry 2 copies
    // bytes 8 to 10 and leaves out byte 11.
    for (size_t i = 0; i < 256; ++i)
      p.image.palette.insert(p.image.palette.end(), &pal[4 * i], &pal[4 * i + 3]);
  }
  p.rows.assign(kSize, std::vector<uint8_t>(natural.rowBytes()));
  for (uint32_t y = 0; y < kSize; ++y) natural.pictureRow(y, p.rows[y]);
  return p;
}

// An empty result means failure; it cannot be taken for a file, since a PNG begins with a
// signature.
std::vector<uint8_t> write(const Picture& p, const PngCompression& compression) {
  MemoryStream out;
  PngWriter writer(out);
  bool ok = !writer.start(p.image, compression);
  for (const auto& row : p.rows) ok = ok && !writer.writeRow(row);
  ok = ok && !writer.finish();
  if (!ok) return {};
  return out.bytes();
}

void BM_pngWrite(benchmark::State& state, PngColour colour, int level, PngRowFilter filter) {
  const Picture p = naturalPicture(colour);
  const PngCompression compression{level, filter};
  size_t fileBytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> file = write(p, compression);
    if (file.empty()) state.SkipWithError("the writer failed");
    // Overwritten rather than summed, so the counter shows the size of one file however many
    // iterations run.
    fileBytes = file.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize *
                          static_cast<int64_t>(p.rows[0].size()));
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
}

void BM_pngRead(benchmark::State& state, PngColour colour) {
  const Picture p = naturalPicture(colour);
  const std::vector<uint8_t> file = write(p, pngDefaultCompression(colour));
  std::vector<uint8_t> row(p.rows[0].size());
  for (auto _ : state) {
    // A new stream and reader each time, so every iteration decodes from the signature onwards.
    MemoryStream in(file);
    PngReader reader(in);
    bool ok = !reader.open();
    while (ok && !reader.done()) ok = !reader.nextRow(row);
    ok = ok && !reader.finish();
    if (!ok) state.SkipWithError("the reader failed");
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize *
                          static_cast<int64_t>(row.size()));
}

// What tessix writes with.
BENCHMARK_CAPTURE(BM_pngWrite, palette_default, PngColour::Palette, 2, PngRowFilter::Sub)
    ->Unit(benchmark::kMillisecond);
// Level and filter are spelled out here while BM_pngRead asks pngDefaultCompression, so a changed
// default has to be carried over by hand.
BENCHMARK_CAPTURE(BM_pngWrite, rgb_default, PngColour::Rgb, 4, PngRowFilter::Sub)
    ->Unit(benchmark::kMillisecond);
// The alternatives.
BENCHMARK_CAPTURE(BM_pngWrite, palette_level2_none, PngColour::Palette, 2, PngRowFilter::None)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pngWrite, palette_level2_subup, PngColour::Palette, 2, PngRowFilter::SubUp)
    ->Unit(benchmark::kMillisecond);
// This and the next vary only the level against rgb_default.
BENCHMARK_CAPTURE(BM_pngWrite, rgb_level2_sub, PngColour::Rgb, 2, PngRowFilter::Sub)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pngWrite, rgb_level3_sub, PngColour::Rgb, 3, PngRowFilter::Sub)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pngWrite, rgb_level4_subup, PngColour::Rgb, 4, PngRowFilter::SubUp)
    ->Unit(benchmark::kMillisecond);
// Differs from rgb_default in both level and filter; compare it with rgb_level4_subup to see the
// effect of the level alone.
BENCHMARK_CAPTURE(BM_pngWrite, rgb_level6_subup, PngColour::Rgb, 6, PngRowFilter::SubUp)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_pngRead, palette, PngColour::Palette)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pngRead, rgb, PngColour::Rgb)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessix
