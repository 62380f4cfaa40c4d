// A test rig for the BMP converters: an archive in memory with its catalog
// and run state, and helpers that run one converter and report what it did.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/fatal_error.h"
#include "bmp/bmp_output.h"
#include "bmp/bmp_replace.h"
#include "gen/archive_builder.h"
#include "platform/memory_stream.h"
#include "run_state.h"

namespace tessix::test {

class BmpRig {
 public:
  explicit BmpRig(const gen::GenArchive& archive)
      : layout_(archive), archive_(gen::buildArchive(archive)) {
    bfaGetData(catalog_, archive_);
    rs_.bfaFp = &archive_;
    rs_.imagePath = "dir/image.bmp";
  }

  // The BMP file bmpOutput writes for image `index`; a fatal error's text
  // goes to `fatal`, a refusal's to `status`.
  std::vector<uint8_t> output(int index) {
    MemoryStream file;
    rs_.msgBuf = "Output: " + rs_.imagePath;
    fatal_.clear();
    try {
      bmpOutput(rs_, catalog_, file, index);
    } catch (const FatalError& e) {
      fatal_ = e.what();
    }
    return file.bytes();
  }

  // Runs bmpReplace from the file's bytes; returns the status text, or
  // "FATAL: " and the message when the run would end.
  std::string replace(int index, std::vector<uint8_t> fileBytes) {
    MemoryStream file(std::move(fileBytes));
    rs_.msgBuf.clear();
    try {
      bmpReplace(rs_, catalog_, file, index);
    } catch (const FatalError& e) {
      return std::string("FATAL: ") + e.what();
    }
    return rs_.msgBuf;
  }

  std::vector<uint8_t>& archiveBytes() { return archive_.bytes(); }
  MemoryStream& archive() { return archive_; }
  const BfaCatalog& catalog() const { return catalog_; }
  BfaCatalog& catalog() { return catalog_; }
  RunState& rs() { return rs_; }
  const std::string& fatal() const { return fatal_; }
  const gen::GenArchive& layout() const { return layout_; }

  // Where image `index`'s palette and pixels start in the archive.
  size_t palOff(int index) const { return catalog_.dataOff[static_cast<size_t>(index)]; }
  size_t pixOff(int index) const {
    return palOff(index) + size_t{4} * catalog_.recHdr[static_cast<size_t>(index)].palEntries;
  }

 private:
  gen::GenArchive layout_;
  MemoryStream archive_;
  BfaCatalog catalog_;
  RunState rs_;
  std::string fatal_;
};

// An archive of the given images.
inline gen::GenArchive archiveOf(std::vector<gen::GenImage> images) {
  gen::GenArchive a;
  a.images = std::move(images);
  return a;
}

}  // namespace tessix::test
