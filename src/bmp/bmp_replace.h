// Puts the palette and pixels of a BMP file into one archive image, in
// place. Only the image's palette entries and pixel rows are overwritten.
#pragma once

#include <string>

#include "archive/image_job.h"
#include "base/image_outcome.h"
#include "bmp/bmp_headers.h"
#include "platform/stream.h"

namespace tessix {

// Converter: puts the image file (open for reading; job.imagePath names it)
// into image job.index. Reads the file's headers into `headers` and returns
// the outcome: replaced, unchanged, (in a check run) what it would change,
// or refused, for a file or image that can't be used. Everything that can be known is checked
// before the first byte goes into the archive; a file that ends early ends the run through errExit
// with the archive untouched. From the first write on, only an I/O error can leave the image
// half-written.
ImageOutcome bmpReplace(BmpHeaders& headers, const ImageJob& job, Stream& imageFile);

}  // namespace tessix
