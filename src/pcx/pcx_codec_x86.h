// The PCX codec's fast ways on x86-64, inside the codec only: 16 or 64
// bytes at a time with SSE2 (which every x86-64 processor has), and the
// encoder's codes packed with SSSE3, which pcx_codec.cc takes where the
// processor has it, as it asks at run time. Each stops where the byte loops
// take over and gives exactly their codes and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIX_PCX_X86 1

namespace tessix::pcx_detail {

// Encodes the whole line into `out` (pcxEncodedMax(line.size()) bytes):
// 16-byte blocks found with SSE2, the byte loop for blocks where a run
// reaches 63 and for the line's end. Returns the code bytes written.
size_t encodeBlocks(std::span<const uint8_t> line, uint8_t* out);
// The same with each block's codes packed by SSSE3 byte shuffles: only
// where the processor has SSSE3.
size_t encodeBlocksPacked(std::span<const uint8_t> line, uint8_t* out);

// Decodes 64 code bytes at a time while at least 128 are left, moving p
// and o on; stops at a code boundary when the line's end is nearer than a
// store could reach. The byte loop finishes from there.
void decodeWindows(const uint8_t*& p, const uint8_t* pend, uint8_t*& o, const uint8_t* oend);

// pcxMeasureLine's windows: counts what 64 code bytes at a time give,
// moving p on and adding to `produced`, and stops right after the code
// that fills a line of `length` bytes, or where fewer than 64 are left.
void measureWindows(const uint8_t*& p, const uint8_t* pend, size_t& produced, size_t length);

}  // namespace tessix::pcx_detail

#endif
