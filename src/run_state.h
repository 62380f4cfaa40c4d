// The state of one run: the options, the directories and paths, the status
// text, the archive stream and the shared header records. It exists once,
// lives for the whole run and is lent by reference to every part of it.
#pragma once

#include <string>

#include "bmp/bmp_headers.h"
#include "pcx/pcx_header.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace tessix {

struct RunState {
  int optReplace = 0;
  int optOutput = 0;
  int optAll = 0;
  int optPcx = 0;
  int optBmp = 0;
  int optList = 0;

  std::string oDir;       // -O directory
  std::string rDir;       // -R directory
  std::string imageDir;   // where image files are read or written
  std::string imagePath;  // the image file in hand
  std::string msgBuf;     // status text of the last operation

  Stream* bfaFp = nullptr;  // the archive, open for reading and writing
  Console* console = nullptr;
  FileSystem* fs = nullptr;

  PcxHdr pcxHdr;
  BmpFileHdr bmpFileHdr;
  BmpInfoHdr bmpInfoHdr;
};

}  // namespace tessix
