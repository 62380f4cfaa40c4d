// The JSON lines of -j: one object a line, keys in a fixed order, plain
// ASCII. Every object a script reads is made here, from values: an image's
// outcome, an image and the archive as the list tells them, a run kept,
// and the fatal error that ended a run.
//
// Image names are the archive's bytes, which need not be text: each byte
// becomes the character of the same value (U+0000 to U+00FF, as Latin-1
// reads it), so that `name.encode('latin-1')` gives the bytes back. Paths
// and messages are UTF-8 where they are valid UTF-8, and mapped the same
// way where they are not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/bfa_catalog.h"
#include "base/image_outcome.h"
#include "journal/undo_run.h"
#include "platform/stream.h"

namespace tessix {

// The bytes as UTF-8 text, each byte the character of its value.
std::string latin1Text(std::string_view bytes);
// The text itself when it is valid UTF-8, else latin1Text of it.
std::string utf8OrLatin1(std::string_view text);

// {"image":..,"path":..,"outcome":..,["changed_pixels":..,"pixels":..,
// "changed_palette_entries":..,"palette_entries":..,]"notes":[..],"text":..}
// with its newline; the four counts only where a check found them.
std::string outcomeJsonLine(const ImageOutcome& outcome);

// {"letter":..,"name":..,"file":..,"width":..,"height":..,"bits":..,
// "palette_entries":..,"data_offset":..,"data_bytes":..,"crc32":..}: the
// name as read from the archive, the file name as the list shows it, the
// data area's offset and length, and the CRC-32 of its bytes (null when
// the area can't be read).
std::string listedImageJsonLine(const BfaCatalog& catalog, int index, const std::string& nameAsRead,
                                std::optional<uint32_t> crc);
// The CRC-32 of image `index`'s data area as the archive holds it, its
// palette entries and then its pixel rows, as the journal sums them;
// nothing when the area lies outside the file or can't be read.
std::optional<uint32_t> storedAreaCrc(Stream& archive, const BfaCatalog& catalog, int index);

// The archive as the list tells it.
struct ArchiveSummary {
  std::string path;
  int images = 0;
  uint64_t bytes = 0;     // its length
  size_t undoRuns = 0;    // the runs -u can take back
  bool cutShort = false;  // a replace cut short waits for the next run
};
// {"archive":..,"images":..,"bytes":..,"undo_runs":..,"cut_short":..}
std::string archiveJsonLine(const ArchiveSummary& archive);

// {"run":..,"time":..,"images":[..],"not_taken_back":[..],"not_restored":[..]}
std::string keptRunJsonLine(const KeptRun& run);

// {"error":..,"exit":..}
std::string errorJsonLine(std::string_view message, int status);

}  // namespace tessix
