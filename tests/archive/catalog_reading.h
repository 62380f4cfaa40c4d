// Reads a catalog from archive bytes in memory, catching the fatal error a
// broken archive ends the run with, and logs where each read happened.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/fatal_error.h"
#include "gen/archive_builder.h"
#include "support/memory_stream.h"

namespace tessix::test {

// A MemoryStream that notes the offset and length of every read.
class ReadLoggingStream : public MemoryStream {
 public:
  explicit ReadLoggingStream(std::vector<uint8_t> bytes) : MemoryStream(std::move(bytes)) {}
  size_t read(std::span<uint8_t> out) override {
    reads.emplace_back(tell(), out.size());
    return MemoryStream::read(out);
  }
  std::vector<std::pair<int64_t, size_t>> reads;
};

struct CatalogRead {
  BfaCatalog catalog;
  std::string error;  // the fatal error's message; empty when the read succeeded
  std::vector<std::pair<int64_t, size_t>> reads;
};

using gen::archiveOf;

inline CatalogRead readCatalog(std::vector<uint8_t> bytes) {
  CatalogRead result;
  ReadLoggingStream stream(std::move(bytes));
  try {
    bfaGetData(result.catalog, stream);
  } catch (const FatalError& e) {
    result.error = e.what();
  }
  result.reads = stream.reads;
  return result;
}

}  // namespace tessix::test
