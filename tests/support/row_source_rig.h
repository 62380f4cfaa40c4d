// A format's row source on its own, as the replace driver sees it: an
// archive's catalog to name the images, a file to open for one of them,
// the refusal the open made or the source, and one pass over the rows
// with what each row held and where the pass was refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/image_names.h"
#include "archive/image_target.h"
#include "archive/row_source.h"
#include "base/fatal_error.h"
#include "base/out_of_memory.h"
#include "gen/archive_builder.h"
#include "support/memory_stream.h"

namespace tessix::test {

// One pass: the rows given (a stored row's bytes, or a row's indices or
// colours, one value a pixel) and the refusal that ended it, if any.
struct RowPass {
  std::vector<std::vector<uint32_t>> rows;
  std::optional<Refusal> refusal;
  bool refusedInFinish = false;  // else at row rows.size(), when refused
};

// start(), a next call for each of the image's rows, finish().
inline RowPass readPass(RowSource& source, const RecHdr& rec) {
  RowPass pass;
  std::vector<uint8_t> stored(storedRowBytes(rec));
  try {
    source.start();
    for (uint32_t y = 0; y < rec.ySize; ++y) {
      std::vector<uint32_t> row;
      if (source.content() == RowContent::StoredBytes) {
        source.nextStored(stored);
        row.assign(stored.begin(), stored.end());
      } else {
        const RowView view = source.nextPixels();
        if (source.content() == RowContent::Indices) {
          row.assign(view.indices.begin(), view.indices.end());
        } else {
          row.assign(view.colours.begin(), view.colours.end());
        }
      }
      pass.rows.push_back(std::move(row));
    }
    pass.refusedInFinish = true;
    source.finish();
    pass.refusedInFinish = false;
  } catch (const ImageRefused& e) {
    pass.refusal = e.refusal();
  }
  return pass;
}

// The images of an archive, and one open of a file for one of them.
class RowSourceRig {
 public:
  using Open = std::function<std::unique_ptr<RowSource>(const ImageTarget&, Stream&, bool keep,
                                                        AllocationText&)>;

  RowSourceRig(const gen::GenArchive& archive, Open open) : open_(std::move(open)) {
    MemoryStream bytes(gen::buildArchive(archive));
    bfaGetData(catalog_, bytes);
    fixCatalogNames(catalog_);
  }

  // Opens a file of `bytes` (named `path`) for image `index`: the source,
  // or (with none) the refusal. The file stays open until the next open.
  std::unique_ptr<RowSource> open(int index, std::vector<uint8_t> bytes, bool keep = false,
                                  const std::string& path = "img/FILE") {
    refusal_.reset();
    file_ = std::make_unique<MemoryStream>(std::move(bytes));
    target_ = std::make_unique<ImageTarget>(ImageTarget{catalog_, index, path});
    try {
      return open_(*target_, *file_, keep, memory_);
    } catch (const ImageRefused& e) {
      refusal_ = e.refusal();
    }
    return nullptr;
  }

  // The refusal of the last open, or nothing.
  const std::optional<Refusal>& refusal() const { return refusal_; }
  const BfaCatalog& catalog() const { return catalog_; }
  const RecHdr& rec(int index) const { return catalog_.recHdr[static_cast<size_t>(index)]; }
  MemoryStream& file() { return *file_; }
  AllocationText& memory() { return memory_; }

 private:
  Open open_;
  BfaCatalog catalog_;
  std::unique_ptr<MemoryStream> file_;
  std::unique_ptr<ImageTarget> target_;
  std::optional<Refusal> refusal_;
  AllocationText memory_;
};

}  // namespace tessix::test
