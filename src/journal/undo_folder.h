// Where an archive's undo journals live and how they are named: the folder
// is the archive's path as opened plus ".undo", each journal a run's
// zero-padded sequence number, so that the newest is the highest and a
// listing sorts by age whatever the clock did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessix {

inline constexpr size_t JOURNAL_NAME_DIGITS = 8;
inline constexpr uint32_t JOURNAL_NUMBER_MAX = 99999999;
// How many runs are kept to take back.
inline constexpr size_t JOURNALS_KEPT = 10;

// The undo folder of the archive at this path.
std::string undoFolderOf(const std::string& archivePath);
// The file name of journal `number` (1 to JOURNAL_NUMBER_MAX): "00000042".
std::string journalFileName(uint32_t number);
// The number a journal's file name holds; nothing for any other name.
std::optional<uint32_t> journalNumberOf(std::string_view name);
// The journals among a folder's entry names, oldest first.
std::vector<uint32_t> journalNumbers(const std::vector<std::string>& names);
// The number for the next run's journal; nothing when the numbers ran out.
std::optional<uint32_t> nextJournalNumber(const std::vector<uint32_t>& numbers);
// The journals to delete, oldest first, so that `kept` remain.
std::vector<uint32_t> journalsBeyond(const std::vector<uint32_t>& numbers,
                                     size_t kept = JOURNALS_KEPT);

}  // namespace tessix
