// What a run's start and -u do with an archive's undo journals, done here
// from the journal's own plans (journal_plan.h) over any FileSystem: for
// tests of the write side that check every cut leaves what can be mended.
// Without GoogleTest: each returns what went wrong, or nothing.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "platform/file_system.h"

namespace tessix::test {

// The newest journal's path in the archive's undo folder, or empty.
std::string newestJournal(FileSystem& fs, const std::string& archivePath);
// Acts on the newest journal as the start of an updating run does.
std::optional<std::string> recoverArchive(FileSystem& fs, const std::string& archivePath,
                                          const BfaCatalog& catalog);
// Takes the newest kept run back, as -u does.
std::optional<std::string> takeBackNewest(FileSystem& fs, const std::string& archivePath);

}  // namespace tessix::test
