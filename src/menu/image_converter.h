// How the menu reaches the converters of one file format: it asks whether
// an image can be done before it touches any file for it, then hands the
// open file over. Each format's converters keep their own state across the
// run (a replace's header fields carry over to later outputs), so the menu
// holds them by reference.
#pragma once

#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_job.h"
#include "base/image_outcome.h"
#include "platform/stream.h"

namespace tessix {

class ImageConverter {
 public:
  virtual ~ImageConverter() = default;

  // Why image `index` can't be written as a file of this format, or
  // nothing. Asked once an image, before any file is opened or created for
  // it.
  virtual std::optional<Refusal> outputRefusal(const BfaCatalog& catalog, int index) = 0;
  // Why image `index` can't be replaced from a file of this format at all,
  // or nothing. Asked once an image, before its file is looked for.
  virtual std::optional<Refusal> replaceRefusal(const BfaCatalog& catalog, int index) = 0;
  // Writes the image into the file, open for writing and empty. Returns
  // nothing, or a refusal when it wrote nothing after all.
  virtual std::optional<Refusal> output(const ImageJob& job, Stream& imageFile) = 0;
  // Puts the file, open for reading, into the image, and returns what became
  // of it.
  virtual ImageOutcome replace(const ImageJob& job, Stream& imageFile) = 0;
};

}  // namespace tessix
