/*
 * Builds the output lines for scripts, each a JSON object dumped on one line. The object keeps its
 * keys in the order they are assigned, so the order of statements in a builder is the order of
 * keys in its output. Names, paths and messages pass through latin1Text or utf8OrLatin1 before
 * they enter an object, and line() turns the finished object into ASCII. storedAreaCrc stands
 * apart: it reads the archive for a checksum of the kind listedImageJsonLine prints.
 */
#include "replace/json_lines.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/crc32.h"
#include "base/text_format.h"
#include "platform/host.h"

namespace tessix {

namespace {

using Json = nlohmann::ordered_json;

// The length of the valid UTF-8 sequence at text[at], or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF.
size_t utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // These bounds apply to the second byte alone, where the special cases show. E0 80 80 would be
  // an overlong form and fails the low bound A0; ED A0 80 would be the surrogate U+D800 and fails
  // the high bound 9F.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is checked before the later bytes are read, so a sequence cut off by the end of the
  // text gives 0.
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

bool validUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

Json textOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(utf8OrLatin1(text));
}

// dump throws on a string that is not valid UTF-8, which is why names, paths and messages are
// converted before they get here.
std::string line(const Json& object) {
  // ensure_ascii: every character past U+007F, and every control, escaped.
  return object.dump(-1, ' ', true) + "\n";
}

const char* kindName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Output:
      return "output";
    case OutcomeKind::Replaced:
      return "replaced";
    case OutcomeKind::Unchanged:
      return "unchanged";
    case OutcomeKind::WouldReplace:
      return "would_replace";
    case OutcomeKind::Refused:
      return "refused";
    case OutcomeKind::NotFound:
      return "not_found";
    case OutcomeKind::Restored:
      return "restored";
    case OutcomeKind::NotRestored:
      return "not_restored";
    case OutcomeKind::TakenBack:
      return "taken_back";
    case OutcomeKind::NotTakenBack:
      return "not_taken_back";
    case OutcomeKind::WouldTakeBack:
      return "would_take_back";
  }
  return "refused";
}

// Each text made JSON's as `convert` says, in an array.
template <typename Convert>
Json textArray(const std::vector<std::string>& texts, Convert convert) {
  // transform writes into existing elements, so the vector has its full size first; no texts give
  // an empty array, not null.
  std::vector<std::string> converted(texts.size());
  std::transform(texts.begin(), texts.end(), converted.begin(), convert);
  return Json(converted);
}

Json names(const std::vector<std::string>& recorded) {
  return textArray(recorded, [](const std::string& name) { return latin1Text(name); });
}

}  // namespace

std::string latin1Text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (value < 0x80) {
      out += c;
    } else {
      // 0xE9 becomes C3 A9: its top two bits go into the first byte, its low six into the second.
      out += static_cast<char>(0xC0 | (value >> 6));
      out += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return out;
}

// The choice falls on the whole text: a single invalid byte makes every byte above 0x7F a
// character of its own, even those that formed valid sequences.
std::string utf8OrLatin1(std::string_view text) {
  return validUtf8(text) ? std::string(text) : latin1Text(text);
}

std::string outcomeJsonLine(const ImageOutcome& outcome) {
  Json object;
  object["image"] = latin1Text(outcome.image);
  object["path"] = textOrNull(outcome.path);
  object["outcome"] = kindName(outcome.kind);
  if (outcome.change) {
    object["changed_pixels"] = outcome.change->changedPixels;
    object["pixels"] = outcome.change->pixels;
    object["changed_palette_entries"] = outcome.change->changedEntries;
    object["palette_entries"] = outcome.change->entries;
  }
  object["notes"] =
      textArray(outcome.notes, [](const std::string& note) { return utf8OrLatin1(note); });
  object["text"] = utf8OrLatin1(outcome.text);
  return line(object);
}

std::optional<uint32_t> storedAreaCrc(Stream& archive, const BfaCatalog& catalog, int index) {
  if (imageAreaProblem(catalog, index)) return std::nullopt;
  const ImageArea area = imageArea(catalog, index);
  if (!archive.seek(static_cast<int64_t>(area.palOff), Whence::Start)) return std::nullopt;
  std::vector<uint8_t> block(size_t{64} * 1024);
  uint32_t crc = 0;
  // An area of 100000 bytes is read as 65536 and then 34464, each block's sum continuing from the
  // last; a short read gives nothing rather than a sum of part of the area.
  for (uint64_t left = area.end() - area.palOff; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    if (archive.read(std::span(block.data(), want)) != want) return std::nullopt;
    crc = crc32Of(std::span<const uint8_t>(block.data(), want), crc);
    left -= want;
  }
  return crc;
}

std::string listedImageJsonLine(const BfaCatalog& catalog, int index, const std::string& nameAsRead,
                                std::optional<uint32_t> crc) {
  const auto at = static_cast<size_t>(index);
  const RecHdr& rec = catalog.recHdr[at];
  const ImageArea area = imageArea(catalog, index);
  Json object;
  object["letter"] = std::string(1, static_cast<char>('a' + index));
  object["name"] = latin1Text(nameAsRead);
  object["file"] = latin1Text(catalog.bfaHdr[at].name);
  object["width"] = rec.xSize;
  object["height"] = rec.ySize;
  object["bits"] = rec.bitsPerPixel;
  object["palette_entries"] = rec.palEntries;
  object["data_offset"] = area.palOff;
  object["data_bytes"] = area.palLen + area.pixLen;
  // Eight digits keep leading zeros, so 0x1a2b is written 00001a2b.
  object["crc32"] = crc ? Json(strFormat("%08x", *crc)) : Json(nullptr);
  return line(object);
}

std::string archiveJsonLine(const ArchiveSummary& archive) {
  Json object;
  object["archive"] = utf8OrLatin1(archive.path);
  object["images"] = archive.images;
  object["bytes"] = archive.bytes;
  object["undo_runs"] = archive.undoRuns;
  object["cut_short"] = archive.cutShort;
  return line(object);
}

std::string keptRunJsonLine(const KeptRun& run) {
  std::string time = localTimeText(run.startTime);
  // Only a space right after a ten-character date is replaced; a time text of another shape passes
  // through as it is.
  if (time.size() > 10 && time[10] == ' ') time[10] = 'T';  // ISO 8601
  Json object;
  object["run"] = run.number;
  object["time"] = time;
  object["images"] = names(run.images);
  object["not_taken_back"] = names(run.notTakenBack);
  object["not_restored"] = names(run.notRestored);
  return line(object);
}

std::string errorJsonLine(std::string_view message, int status) {
  Json object;
  object["error"] = utf8OrLatin1(message);
  object["exit"] = status;
  return line(object);
}

}  // namespace tessix
