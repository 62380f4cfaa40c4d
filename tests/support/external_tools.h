// Finds the image tools that interoperability tests run (netpbm, Pillow,
// ImageMagick, GraphicsMagick). Each returns the program to run, or an
// empty text when the tool is not installed, so the test can skip.
#pragma once

#include <string>

namespace tessix::test {

// The program's path when `name` is on PATH (or is a runnable path).
std::string findProgram(const std::string& name);

// A Python 3 that can import the module (Debian's python3-... packages
// belong to the system Python, which another python3 on PATH may not see).
std::string pythonWithModule(const std::string& module);

// A Python 3 that can import PIL (Pillow).
std::string pythonWithPillow();

// ImageMagick 6's convert (never GraphicsMagick's).
std::string imageMagickConvert();

// GraphicsMagick's gm.
std::string graphicsMagick();

}  // namespace tessix::test
