/*
 * Computes pictures from a seed and pixel positions and streams them to disk, holding one row of
 * pixels at a time. pictureRow fills a row through channelRow, which blends two smoothRow fields
 * with hashed noise. The archive writer asks for rows from the bottom up and the twin writer from
 * the top down; both get their pictures from naturalPicture, so one spec gives the same pixels in
 * both. File remembers a failed write until close reports it.
 */
#include "gen/natural_archive.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "gen/archive_builder.h"

namespace tessix::gen {

namespace {

uint32_t hash3(uint32_t seed, uint32_t a, uint32_t b) {
  // The nesting makes the order of a and b matter, so (1, 2) and (2, 1) are hashed from different
  // values.
  return mix(mix(seed ^ mix(a)) + b * 0x9e3779b9U);
}

// Value noise along picture row y: a lattice of random heights `cell`
// pixels apart, interpolated in both directions; out[x] in 0..65535.
void smoothRow(uint32_t seed, uint32_t cell, uint32_t y, std::span<uint16_t> out) {
  const uint32_t iy = y / cell;
  const uint32_t fy = y % cell;
  // One column for the last, partly used cell and one for its right-hand neighbour: 200 pixels
  // with cell 160 need columns 0 to 2.
  const size_t columns = out.size() / cell + 2;
  std::vector<uint32_t> column(columns);
  for (size_t ix = 0; ix < columns; ++ix) {
    const uint32_t top = hash3(seed, static_cast<uint32_t>(ix), iy) & 0xffffU;
    const uint32_t bottom = hash3(seed, static_cast<uint32_t>(ix), iy + 1) & 0xffffU;
    // The weights add up to cell, so the sum is at most 65535 * cell, which fits 32 bits for the
    // cells used here (384 and 160). For y = 400 and cell 160, iy is 2 and fy is 80, halfway
    // between two lattice rows.
    column[ix] = (top * (cell - fy) + bottom * fy) / cell;
  }
  for (size_t x = 0; x < out.size(); ++x) {
    const size_t ix = x / cell;
    const auto fx = static_cast<uint32_t>(x % cell);
    out[x] = static_cast<uint16_t>((column[ix] * (cell - fx) + column[ix + 1] * fx) / cell);
  }
}

// Owns the stream and closes it once, in close() or else in the destructor on an early return.
// Check open() before the first put, and call close() at most once. After a failed write later
// puts do nothing, so callers need only test close().
class File {
 public:
  explicit File(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    // setvbuf has to come before any other operation on the stream.
    if (f_ != nullptr) std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~File() {
    if (f_ != nullptr) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool open() const { return f_ != nullptr; }
  void put(std::span<const uint8_t> bytes) {
    if (ok_ && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
      ok_ = false;
  }
  void put16(uint16_t v) { put32bytes(v, 2); }
  void put32(uint32_t v) { put32bytes(v, 4); }
  bool close() {
    const bool closed = std::fclose(f_) == 0;
    // Cleared so that the destructor doesn't close the stream a second time.
    f_ = nullptr;
    return ok_ && closed;
  }

 private:
  void put32bytes(uint32_t v, int n) {
    uint8_t b[4];
    for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    put(std::span<const uint8_t>(b, static_cast<size_t>(n)));
  }
  std::FILE* f_;
  bool ok_ = true;
};

}  // namespace

NaturalPicture::NaturalPicture(uint16_t xSize, uint16_t ySize, uint8_t bitsPerPixel, uint32_t seed)
    : xSize_(xSize), ySize_(ySize), bitsPerPixel_(bitsPerPixel), seed_(seed) {}

uint32_t NaturalPicture::rowBytes() const {
  return uint32_t{xSize_} * (bitsPerPixel_ == 24 ? 3U : 1U);
}

// One channel of a row: the picture is split by a slow field into zones of
// posterised flat colour (long runs), smooth shading (short runs) and noisy
// texture (almost no runs), as painted and scanned game art mixes them.
void NaturalPicture::channelRow(uint32_t seed, uint32_t y, std::span<uint8_t> out,
                                size_t stride) const {
  std::vector<uint16_t> zone(xSize_);
  std::vector<uint16_t> shade(xSize_);
  // The two fields use different seeds, so zone borders don't follow the shading; the larger cell
  // makes zones change more slowly.
  smoothRow(seed ^ 0x1234567U, 384, y, zone);
  smoothRow(seed ^ 0x7654321U, 160, y, shade);
  for (uint32_t x = 0; x < xSize_; ++x) {
    const uint32_t z = zone[x];
    const uint32_t s = shade[x];
    int v = 0;
    if (z < 24000) {
      // 32 flat levels from 40 to 226: every s from 18432 to 20479 shifts down to 9 and gives 94,
      // which makes the long runs.
      v = 40 + static_cast<int>(s >> 11) * 6;
    } else if (z < 46000) {
      v = static_cast<int>(s >> 8);
    } else {
      // The noise adds -12 to 11, so v can reach -12 or 266; without the clamp below, 266 would
      // wrap to 10.
      v = static_cast<int>(s >> 8) + static_cast<int>(hash3(seed, x, y) % 24) - 12;
    }
    out[size_t{x} * stride] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
}

void NaturalPicture::pictureRow(uint32_t y, std::span<uint8_t> row) const {
  if (bitsPerPixel_ == 24) {
    // Each channel gets its own seed, and neighbouring picture seeds don't share any: 1 gives 3,
    // 4, 5 and 2 gives 6, 7, 8. The shifted start and the stride of 3 interleave the channels.
    for (uint32_t k = 0; k < 3; ++k) channelRow(seed_ * 3 + k, y, row.subspan(k), 3);
  } else {
    channelRow(seed_ * 3, y, row, 1);
  }
}

std::vector<uint8_t> NaturalPicture::palette() const {
  std::vector<uint8_t> pal;
  if (bitsPerPixel_ != 8) return pal;
  for (uint32_t e = 0; e < 256; ++e) {
    pal.push_back(static_cast<uint8_t>(e));  // red: distinct for every entry
    pal.push_back(static_cast<uint8_t>((e * 3 + seed_ * 17) ^ 0x5a));  // green
    pal.push_back(static_cast<uint8_t>(255 - e / 2));                  // blue
    pal.push_back(0);
  }
  return pal;
}

std::string naturalImageName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "NAT%02d", i);
  return name;
}

NaturalPicture naturalPicture(const NaturalArchiveSpec& spec, int i) {
  // Leaves room for 1000 images per seed: image 3 has 1003 with seed 1 and 2003 with seed 2.
  return NaturalPicture(spec.xSize, spec.ySize, spec.bitsPerPixel,
                        spec.seed * 1000U + static_cast<uint32_t>(i));
}

std::string writeNaturalArchive(const std::string& path, const NaturalArchiveSpec& spec) {
  if (spec.bitsPerPixel != 8 && spec.bitsPerPixel != 24) return "depth must be 8 or 24";
  const NaturalPicture probe = naturalPicture(spec, 0);
  const uint32_t rowBytes = probe.rowBytes();
  // At 24 bits the widest row that passes is 21845 pixels (65535 bytes).
  if (rowBytes > 0xffffU) return "rows too long for lineLen";
  const uint32_t palLen = spec.bitsPerPixel == 8 ? 1024 : 0;
  // Computed in 64 bits so that the checks below see the true size. At 24 bits, 21845 x 65535
  // gives 4294836241, which passes for one image but not for two.
  const uint64_t recLen = 16 + palLen + uint64_t{rowBytes} * spec.ySize;
  if (recLen > 0xffffffffU || recLen * spec.images > 0xffffffffU)
    return "images too large for a record";

  // Opened only after the checks, so a refused spec leaves an existing file untouched.
  File out(path);
  if (!out.open()) return "cannot create " + path;
  out.put16(spec.images);
  out.put32(0);
  for (int i = 0; i < spec.images; ++i) {
    std::string name = naturalImageName(i);
    name.resize(12, '\0');
    out.put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), 12));
    out.put16(0);
    out.put16(0);
    out.put32(static_cast<uint32_t>(recLen));
    out.put32(0);
  }
  std::vector<uint8_t> row(rowBytes);
  // Header, directory and the first record's own 16-byte header: 622 for 25 images. Records are
  // equally long, so adding recLen reaches the next one's data.
  uint64_t dataOff = 6 + 24ULL * spec.images + 16;
  for (int i = 0; i < spec.images; ++i) {
    const NaturalPicture picture = naturalPicture(spec, i);
    out.put32(static_cast<uint32_t>(dataOff));
    out.put16(spec.xSize);
    out.put16(static_cast<uint16_t>(rowBytes));
    out.put16(spec.ySize);
    // The depth byte, then zeros for the fields that buildArchive calls reserved4 and reserved5.
    const uint8_t depth[4] = {spec.bitsPerPixel, 0, 0, 0};
    out.put(depth);
    out.put16(static_cast<uint16_t>(palLen / 4));
    out.put(picture.palette());
    for (uint32_t s = 0; s < spec.ySize; ++s) {
      picture.storedRow(s, row);
      out.put(row);
    }
    dataOff += recLen;
  }
  if (!out.close()) return "cannot write " + path;
  return "";
}

std::string writeNaturalTwins(const std::string& dir, const NaturalArchiveSpec& spec) {
  // The directory must exist already, as fopen doesn't create it. The first failure ends the loop,
  // and twins written before it stay.
  for (int i = 0; i < spec.images; ++i) {
    const NaturalPicture picture = naturalPicture(spec, i);
    const std::string path = dir + "/" + naturalImageName(i) + ".ppm";
    File out(path);
    if (!out.open()) return "cannot create " + path;
    char head[64];
    const int n = std::snprintf(head, sizeof head, "P6\n%u %u\n255\n", unsigned{spec.xSize},
                                unsigned{spec.ySize});
    out.put(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head), static_cast<size_t>(n)));
    const std::vector<uint8_t> pal = picture.palette();
    std::vector<uint8_t> row(picture.rowBytes());
    std::vector<uint8_t> rgb(size_t{spec.xSize} * 3);
    for (uint32_t y = 0; y < spec.ySize; ++y) {
      picture.pictureRow(y, row);
      if (spec.bitsPerPixel == 8) {
        for (size_t x = 0; x < spec.xSize; ++x) {
          // Palette entries take four bytes but only the first three are copied: index 2 reads
          // bytes 8 to 10.
          const uint8_t* entry = pal.data() + size_t{row[x]} * 4;
          std::copy(entry, entry + 3, rgb.begin() + static_cast<std::ptrdiff_t>(x * 3));
        }
        out.put(rgb);
      } else {
        out.put(row);
      }
    }
    if (!out.close()) return "cannot write " + path;
  }
  return "";
}

}  // namespace tessix::gen
