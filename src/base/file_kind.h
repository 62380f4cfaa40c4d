// What a file holds, told from its first bytes, so that a refusal can say
// "it holds a PNG image" where a user gave a file of another format under
// the name tessix looked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessix {

enum class FileKind { Png, Bmp, Pcx, Jpeg, Gif, Tiff, WebP, Qoi, Unknown };

// Bytes from a file's start that fileKindOf looks at; fewer are fine when
// the file is shorter.
inline constexpr size_t FILE_KIND_PROBE_BYTES = 16;

// The format whose signature the bytes start with, or Unknown.
FileKind fileKindOf(std::span<const uint8_t> head);

// The format's usual name: "PNG", "BMP", "PCX", "JPEG", "GIF", "TIFF",
// "WebP", "QOI"; "" for Unknown.
const char* fileKindName(FileKind kind);

// What the bytes show, for a message's parentheses: "it holds a PNG image",
// else "its first bytes are 3C 21 44 4F" (up to four bytes, in hex), or
// "it is empty".
std::string fileKindText(std::span<const uint8_t> head);

}  // namespace tessix
