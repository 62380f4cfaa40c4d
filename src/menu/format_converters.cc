/*
 * Passes the menu's calls on to the format's table entry or the replace driver; output and replace
 * both hand over the one state_, so what one image leaves there can reach the next.
 */
#include "menu/format_converters.h"

#include "archive/image_target.h"
#include "base/out_of_memory.h"
#include "replace/replace_image.h"

namespace tessix {

std::optional<Refusal> FormatConverter::outputRefusal(const BfaCatalog& catalog, int index) {
  return imageFormat(format_).outputRefusal(catalog, index);
}

std::optional<Refusal> FormatConverter::replaceRefusal(const BfaCatalog& catalog, int index) {
  return imageFormat(format_).replaceRefusal(catalog, index);
}

std::optional<Refusal> FormatConverter::output(const ImageJob& job, Stream& imageFile) {
  // New for each call, so unlike state_ it carries nothing from one image to the next.
  AllocationText memory;
  return imageFormat(format_).output(state_, ImageTarget{job.catalog, job.index, job.imagePath},
                                     job.archive, imageFile, memory);
}

ImageOutcome FormatConverter::replace(const ImageJob& job, Stream& imageFile) {
  return replaceImage(ReplaceJob{job.archive, job.catalog, job.index, job.imagePath, format_,
                                 state_, job.keepPalette, job.check, job.journal},
                      imageFile);
}

}  // namespace tessix
