/*
 * Moves each decoded row to its place in a file through a single row buffer. An interlaced row is
 * read back, completed by nextRow() and written again, once for each pass that touches it.
 */
#include "png/png_rows_file.h"

#include <algorithm>
#include <vector>

namespace tessix {

std::optional<PngError> pngReadRowsInto(PngReader& reader, Stream& rows) {
  const PngHeader& header = reader.header();
  const size_t rowBytes = reader.rowBytes();
  std::vector<uint8_t> row(rowBytes);
  const PngError rowsFailed{PngProblem::WriteFailed, {}};
  while (!reader.done()) {
    const PngRowPlace at = reader.nextPlace();
    // Multiplied in 64 bits: row 70000 of 100000 bytes lies at 7000000000.
    const auto offset = static_cast<int64_t>(uint64_t{at.y} * rowBytes);
    if (header.interlaced) {
      // Nothing of this row is stored before its first pass, so it starts from zeros.
      if (at.pass == pngFirstPassOfRow(at.y, header.width, header.height)) {
        std::fill(row.begin(), row.end(), uint8_t{0});
      } else if (!rows.seek(offset, Whence::Start) || !rows.readAll(row)) {
        return rowsFailed;
      }
    }
    if (auto error = reader.nextRow(row)) return error;
    if (!rows.seek(offset, Whence::Start) || !rows.writeAll(row)) return rowsFailed;
  }
  return std::nullopt;
}

}  // namespace tessix
