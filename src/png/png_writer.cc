/*
 * Drives libspng's progressive encoder into a Stream. start() sets header, palette, text and
 * options and begins encoding, writeRow() takes exactly the header's number of rows from top to
 * bottom, and finish() completes the file. The write callback records a failed write in
 * writeFailed_, which each step checks beside libspng's own result. Images PNG can't hold come
 * back as errors; calls out of order throw.
 */
#include "png/png_writer.h"

#include <spng.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace tessix {

PngCompression pngDefaultCompression(PngColour colour) {
  return {colour == PngColour::Palette ? 2 : 4, PngRowFilter::Sub};
}

namespace {

// libspng's choices are bit flags, so SubUp combines two and lets the encoder pick per row. None
// leaves the switch for the return that turns filtering off.
int spngFilterChoice(PngRowFilter filter) {
  switch (filter) {
    case PngRowFilter::None:
      break;
    case PngRowFilter::Sub:
      return SPNG_FILTER_CHOICE_SUB;
    case PngRowFilter::Up:
      return SPNG_FILTER_CHOICE_UP;
    case PngRowFilter::SubUp:
      return SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP;
  }
  return SPNG_DISABLE_FILTERING;
}

}  // namespace

PngWriter::PngWriter(Stream& file) : file_(file) {}

PngWriter::~PngWriter() {
  spng_ctx_free(ctx_);
}

// libspng's write callback: every byte, or SPNG_IO_ERROR.
int PngWriter::writeBytes(spng_ctx* /*ctx*/, void* user, void* src, size_t length) {
  auto& self = *static_cast<PngWriter*>(user);
  if (self.file_.writeAll(std::span(static_cast<const uint8_t*>(src), length))) return 0;
  self.writeFailed_ = true;
  return SPNG_IO_ERROR;
}

// A failed write counts first: libspng does not report every one itself.
std::optional<PngError> PngWriter::fail(int spngCode) {
  failed_ = true;
  if (writeFailed_) return PngError{PngProblem::WriteFailed, {}};
  return PngError{PngProblem::Refused, spng_strerror(spngCode)};
}

std::optional<PngError> PngWriter::start(const PngImage& image, const PngCompression& compression) {
  // A context exists from the first call on, even a failed one, so a writer serves one image only.
  if (ctx_ != nullptr) throw std::logic_error("PngWriter::start: called twice");
  ctx_ = spng_ctx_new(SPNG_CTX_ENCODER);
  if (ctx_ == nullptr) throw std::bad_alloc();
  spng_set_png_stream(ctx_, writeBytes, this);

  const PngHeader& h = image.header;
  // writeRow() counts plain rows from top to bottom and has no notion of passes.
  if (h.interlaced) return fail(SPNG_EINTERLACE_METHOD);
  spng_ihdr ihdr{};
  ihdr.width = h.width;
  ihdr.height = h.height;
  ihdr.bit_depth = h.bitDepth;
  ihdr.color_type = static_cast<uint8_t>(h.colour);
  if (const int ret = spng_set_ihdr(ctx_, &ihdr)) return fail(ret);

  if (h.colour == PngColour::Palette) {
    const size_t entries = image.palette.size() / 3;
    // The palette needs whole three-byte entries, at least one and no more than an index can
    // reach: at 4 bits up to 16 entries, or 48 bytes.
    if (entries == 0 || entries > (size_t{1} << h.bitDepth) || image.palette.size() % 3 != 0) {
      return fail(SPNG_EPLTE_IDX);
    }
    spng_plte plte{};
    plte.n_entries = static_cast<uint32_t>(entries);
    for (size_t i = 0; i < entries; ++i) {
      plte.entries[i].red = image.palette[3 * i];
      plte.entries[i].green = image.palette[3 * i + 1];
      plte.entries[i].blue = image.palette[3 * i + 2];
    }
    if (const int ret = spng_set_plte(ctx_, &plte)) return fail(ret);
  }

  // libspng gets a pointer to the text, not a copy, so the bytes are held in the writer, where
  // they outlast the caller's image.
  software_ = image.software;
  if (!software_.empty()) {
    spng_text text{};
    std::strcpy(text.keyword, "Software");
    text.type = SPNG_TEXT;
    text.length = software_.size();
    text.text = software_.data();
    if (const int ret = spng_set_text(ctx_, &text, 1)) return fail(ret);
  }

  // The options must be set before spng_encode_image, which starts the compression with them.
  spng_set_option(ctx_, SPNG_IMG_COMPRESSION_LEVEL, compression.level);
  spng_set_option(ctx_, SPNG_FILTER_CHOICE, spngFilterChoice(compression.filter));

  rowBytes_ = pngRowBytes(h);
  rowsLeft_ = h.height;
  // With no image buffer this writes the chunks before the image data and leaves the rows to
  // writeRow(). Without the finalize flag, the end of the file is left to finish().
  if (const int ret = spng_encode_image(ctx_, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE)) {
    return fail(ret);
  }
  // The code passed here isn't used: fail() looks at writeFailed_ first.
  if (writeFailed_) return fail(SPNG_IO_ERROR);
  return std::nullopt;
}

std::optional<PngError> PngWriter::writeRow(std::span<const uint8_t> row) {
  // The length must match exactly, whereas the reader also takes a longer buffer.
  if (failed_ || ctx_ == nullptr || rowsLeft_ == 0 || row.size() != rowBytes_) {
    throw std::logic_error("PngWriter::writeRow: no row of this length to write");
  }
  const int ret = spng_encode_row(ctx_, row.data(), row.size());
  --rowsLeft_;
  // SPNG_EOI marks the last row and is no error. With writeFailed_ set, ret may even be 0, which
  // fail() never looks at.
  if ((ret != 0 && ret != SPNG_EOI) || writeFailed_) return fail(ret);
  return std::nullopt;
}

std::optional<PngError> PngWriter::finish() {
  if (failed_ || ctx_ == nullptr || rowsLeft_ != 0) {
    throw std::logic_error("PngWriter::finish: rows left to write");
  }
  // Writes the chunks that follow the image data, IEND last; without this call the file stays
  // incomplete.
  if (const int ret = spng_encode_chunks(ctx_); ret != 0 || writeFailed_) return fail(ret);
  return std::nullopt;
}

}  // namespace tessix
