// A second, byte-at-a-time reading of the PCX run-length scheme, written
// from the format's description and sharing no code with src/pcx, for the
// fuzz targets to compare the real codec with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessix::fuzz {

// Decodes one line of line.size() bytes from codes[pos...], moving pos past
// the codes used. Past the end every code counts as a run of 63 bytes of
// 255, and a run code whose value byte is missing repeats 255; pastEnd is
// set when either happened.
void refPcxDecodeLine(std::span<const uint8_t> codes, size_t& pos, std::span<uint8_t> line,
                      bool& pastEnd);

// Encodes one line: runs of equal bytes cut at 63; a run of one below 192
// as the byte alone, every other run as 192 + length and the byte.
std::vector<uint8_t> refPcxEncodeLine(std::span<const uint8_t> line);

}  // namespace tessix::fuzz
