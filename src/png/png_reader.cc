#include "png/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "png/png_limits.h"

namespace tessix {

namespace {

constexpr std::array<uint8_t, 8> PNG_SIGNATURE{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

PngReader::PngReader(Stream& file) : file_(file) {}

PngReader::~PngReader() {
  // The context is still null when open() was not called or stopped at the signature; libspng
  // accepts that.
  spng_ctx_free(ctx_);
}

// libspng's read callback: exactly `length` bytes, first the ones open()
// read ahead, or SPNG_IO_EOF when the file has fewer. The bytes pass the
// chunk walk on their way: at a second PLTE header the read fails, and
// fail() says why.
int PngReader::readBytes(spng_ctx* /*ctx*/, void* user, void* dest, size_t length) {
  auto& self = *static_cast<PngReader*>(user);
  auto out = std::span(static_cast<uint8_t*>(dest), length);
  const size_t fromHead = std::min(length, self.headLen_ - self.headUsed_);
  std::memcpy(out.data(), self.head_.data() + self.headUsed_, fromHead);
  self.headUsed_ += fromHead;
  self.walk_.feed(out.first(fromHead));
  if (!self.file_.readAll(out.subspan(fromHead))) return SPNG_IO_EOF;
  self.walk_.feed(out.subspan(fromHead));
  return self.walk_.twoPlte() ? SPNG_IO_ERROR : 0;
}

std::optional<PngError> PngReader::fail(int spngCode) {
  failed_ = true;
  if (walk_.twoPlte()) return PngError{PngProblem::TwoPlte, {}};
  const PngProblem problem = pngProblemOfCode(spngCode);
  PngError error{problem, {}};
  if (problem == PngProblem::Damaged) error.detail = spng_strerror(spngCode);
  if (problem == PngProblem::NotPng) error.detail = fileKindText(firstBytes());
  return error;
}

std::optional<PngError> PngReader::open() {
  if (opened_) throw std::logic_error("PngReader::open: called twice");
  opened_ = true;
  headLen_ = file_.read(head_);
  const auto sigLen = std::min(headLen_, PNG_SIGNATURE.size());
  const bool signatureSoFar = std::equal(
      head_.begin(), head_.begin() + static_cast<ptrdiff_t>(sigLen), PNG_SIGNATURE.begin());
  // A file that stops inside the signature is a PNG cut short, unless it
  // is empty.
  if (!signatureSoFar || headLen_ == 0) return fail(SPNG_ESIGNATURE);
  if (headLen_ < PNG_SIGNATURE.size()) return fail(SPNG_IO_EOF);

  ctx_ = spng_ctx_new(0);
  if (ctx_ == nullptr) throw std::bad_alloc();
  spng_set_png_stream(ctx_, readBytes, this);
  // A wrong CRC is damage in every chunk: by default libspng drops an
  // ancillary chunk whose CRC is wrong and reads on.
  if (spng_set_crc_action(ctx_, SPNG_CRC_ERROR, SPNG_CRC_ERROR) != 0) {
    throw std::logic_error("PngReader::open: libspng refuses the CRC action");
  }
  if (spng_set_chunk_limits(ctx_, PNG_CHUNK_CACHE_LIMIT, PNG_CHUNK_CACHE_LIMIT) != 0) {
    throw std::logic_error("PngReader::open: libspng refuses the chunk limits");
  }

  spng_ihdr ihdr{};
  if (const int ret = spng_get_ihdr(ctx_, &ihdr)) return fail(ret);
  header_.width = ihdr.width;
  header_.height = ihdr.height;
  header_.bitDepth = ihdr.bit_depth;
  header_.colour = static_cast<PngColour>(ihdr.color_type);
  header_.interlaced = ihdr.interlace_method != 0;

  // Reading the palette reads every chunk up to the image data.
  spng_plte plte{};
  const int plteRet = spng_get_plte(ctx_, &plte);
  if (plteRet == 0) {
    plteEntries_ = std::min<uint32_t>(plte.n_entries, 256);
    for (size_t i = 0; i < plteEntries_; ++i) {
      plte_[3 * i] = plte.entries[i].red;
      plte_[3 * i + 1] = plte.entries[i].green;
      plte_[3 * i + 2] = plte.entries[i].blue;
    }
  } else if (plteRet != SPNG_ECHUNKAVAIL) {
    return fail(plteRet);
  }
  spng_trns trns{};
  const int trnsRet = spng_get_trns(ctx_, &trns);
  if (trnsRet != 0 && trnsRet != SPNG_ECHUNKAVAIL) return fail(trnsRet);
  hasTrns_ = trnsRet == 0;

  rowBytes_ = static_cast<size_t>(pngRowBytes(header_));
  rowsToRead_ = pngRowsToRead(header_);
  return std::nullopt;
}

// Moves next_ on in the decoder's order. An interlaced 8 x 8 image goes through pass 0 row 0, pass
// 1 row 0, pass 2 row 4, then pass 3 rows 0 and 4.
void PngReader::advancePlace() {
  if (!header_.interlaced) {
    ++next_.y;
    return;
  }
  if (++passRow_ < pngPassHeight(next_.pass, header_.height)) {
    next_.y += PNG_ADAM7[static_cast<size_t>(next_.pass)].yStep;
    return;
  }
  passRow_ = 0;
  // Skips passes without pixels, just as pngRowsToRead() leaves them out of its total; the two
  // must agree, or done() and the places drift apart.
  do {
    ++next_.pass;
  } while (next_.pass < PNG_PASSES && (pngPassWidth(next_.pass, header_.width) == 0 ||
                                       pngPassHeight(next_.pass, header_.height) == 0));
  if (next_.pass < PNG_PASSES) next_.y = PNG_ADAM7[static_cast<size_t>(next_.pass)].yStart;
}

std::optional<PngError> PngReader::nextRow(std::span<uint8_t> row) {
  if (failed_ || ctx_ == nullptr || done() || row.size() < rowBytes_) {
    throw std::logic_error("PngReader::nextRow: no row to read into this buffer");
  }
  // Decoding is set up at the first row, not in open(), so the caller can check the size first.
  // The null buffer and the progressive flag make this call prepare only; SPNG_FMT_PNG keeps the
  // samples unconverted.
  if (!decoding_) {
    if (const int ret =
            spng_decode_image(ctx_, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE)) {
      return fail(ret);
    }
    decoding_ = true;
  }
  spng_row_info info{};
  if (const int ret = spng_get_row_info(ctx_, &info)) return fail(ret);
  // Callers store rows by nextPlace(), so a disagreement with libspng would put pixels in the
  // wrong row.
  if (info.row_num != next_.y || (header_.interlaced && info.pass != next_.pass)) {
    throw std::logic_error("PngReader::nextRow: the decoder's row is not the one expected");
  }
  // The last row gives SPNG_EOI; for some interlaced files the call after it.
  const int ret = spng_decode_row(ctx_, row.data(), rowBytes_);
  // SPNG_EOI still comes with a decoded row, so the row is counted; done() goes by the count, not
  // by this code.
  if (ret != 0 && ret != SPNG_EOI) return fail(ret);
  ++rowsRead_;
  advancePlace();
  return std::nullopt;
}

std::optional<PngError> PngReader::finish() {
  if (failed_ || ctx_ == nullptr || !done()) {
    throw std::logic_error("PngReader::finish: rows left to read");
  }
  if (const int ret = spng_decode_chunks(ctx_)) return fail(ret);
  return std::nullopt;
}

}  // namespace tessix
