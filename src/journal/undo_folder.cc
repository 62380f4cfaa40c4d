/*
 * Converts between journal numbers and eight-digit file names, and picks the next number and the
 * oldest ones to drop, working only on values passed in, without touching the disk.
 */
#include "journal/undo_folder.h"

#include <algorithm>
#include <stdexcept>

#include "base/text_format.h"

namespace tessix {

std::string undoFolderOf(const std::string& archivePath) {
  return archivePath + ".undo";
}

std::string journalFileName(uint32_t number) {
  if (number == 0 || number > JOURNAL_NUMBER_MAX) {
    throw std::out_of_range("journal number out of range");
  }
  return strFormat("%08u", static_cast<unsigned>(number));
}

std::optional<uint32_t> journalNumberOf(std::string_view name) {
  if (name.size() != JOURNAL_NAME_DIGITS) return std::nullopt;
  // Eight digits give at most 99999999, so the sum can't overflow 32 bits.
  uint32_t number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

std::vector<uint32_t> journalNumbers(const std::vector<std::string>& names) {
  std::vector<uint32_t> numbers;
  for (const std::string& name : names) {
    if (const auto number = journalNumberOf(name)) numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Gaps are not refilled: 3 and 7 give 8, so a new journal sorts as the newest.
std::optional<uint32_t> nextJournalNumber(const std::vector<uint32_t>& numbers) {
  const uint32_t newest = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
  if (newest >= JOURNAL_NUMBER_MAX) return std::nullopt;
  return newest + 1;
}

std::vector<uint32_t> journalsBeyond(const std::vector<uint32_t>& numbers, size_t kept) {
  std::vector<uint32_t> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  // Returning here keeps the subtraction below from wrapping. With 1 to 12 and ten kept, 1 and 2
  // remain; deleteBeyondKept() relies on this being the front of its ascending list.
  if (sorted.size() <= kept) return {};
  sorted.resize(sorted.size() - kept);
  return sorted;
}

}  // namespace tessix
