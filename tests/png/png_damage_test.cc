// Damaged PNG files: each kind of damage comes back as its own error value,
// at the step where libspng meets it. A converter writes nothing before
// the reader's finish(), so what matters is that no damage goes unseen:
// some only shows after the last row.
#include <gtest/gtest.h>

#include <functional>

#include "png_files.h"

namespace tessix::test {
namespace {

// A palette picture in several IDAT chunks, with a tEXt chunk, as tessix
// writes it: IHDR, PLTE, tEXt, IDAT x n, IEND.
Bytes multiChunkFile() {
  RawPng png = patternPng(PngColour::Palette, 8, 64, 48, 256);
  return handMadePng(png, 1000);
}

// The same picture in one IDAT chunk.
Bytes oneChunkFile() {
  return handMadePng(patternPng(PngColour::Palette, 8, 64, 48, 256));
}

// The n-th chunk of the type.
ChunkAt find(const Bytes& file, const std::string& type, size_t n = 0) {
  for (const ChunkAt& c : chunksOf(file)) {
    if (c.type == type && n-- == 0) return c;
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return {};
}

// Flips a bit in the middle of the chunk's data.
Bytes flipIn(Bytes file, const std::string& type, size_t n = 0) {
  const ChunkAt c = find(file, type, n);
  file[c.offset + 8 + c.length / 2] ^= 0x10;
  return file;
}

// Flips a bit of the chunk's CRC, so that only the CRC can tell.
Bytes flipCrc(Bytes file, const std::string& type, size_t n = 0) {
  const ChunkAt c = find(file, type, n);
  file[c.offset + 8 + c.length] ^= 0x10;
  return file;
}

Bytes cutAt(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

// Sets the chunk's CRC right after its data was changed.
void fixCrc(Bytes& file, const ChunkAt& c) {
  const uint32_t crc = crc32Of(std::span(file).subspan(c.offset + 4, c.length + 4));
  for (int i = 0; i < 4; ++i)
    file[c.offset + 8 + c.length + static_cast<size_t>(i)] =
        static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// A second palette, of other colours than the first.
Bytes otherPlte() {
  return chunk("PLTE", Bytes{1, 2, 3, 4, 5, 6});
}

struct Damage {
  std::string name;
  std::function<Bytes()> file;
  PngProblem problem;
  ReadStage stage;  // where the reader reports it
};

TEST(PngDamage, EachKindIsReportedWhereItShows) {
  const Bytes multi = multiChunkFile(), one = oneChunkFile();
  const ChunkAt iend = find(multi, "IEND");
  const std::vector<Damage> cases{
      {"IHDR CRC", [&] { return flipIn(multi, "IHDR"); }, PngProblem::CrcWrong, ReadStage::Open},
      {"PLTE CRC", [&] { return flipIn(multi, "PLTE"); }, PngProblem::CrcWrong, ReadStage::Open},
      {"first IDAT's data", [&] { return flipIn(multi, "IDAT", 0); }, PngProblem::CrcWrong,
       ReadStage::Rows},
      {"middle IDAT's data", [&] { return flipIn(multi, "IDAT", 2); }, PngProblem::CrcWrong,
       ReadStage::Rows},
      {"middle IDAT's CRC", [&] { return flipCrc(multi, "IDAT", 2); }, PngProblem::CrcWrong,
       ReadStage::Rows},
      // A chunk's CRC is read with the next chunk's header: the last IDAT's
      // after the last row. A change in its data shows earlier, at the last
      // row, where zlib checks the data's own checksum (Adler-32).
      {"last IDAT's CRC", [&] { return flipCrc(one, "IDAT"); }, PngProblem::CrcWrong,
       ReadStage::Finish},
      {"last IDAT's data", [&] { return flipIn(one, "IDAT"); }, PngProblem::Damaged,
       ReadStage::Rows},
      {"IEND's CRC", [&] { return flipCrc(multi, "IEND"); }, PngProblem::CrcWrong,
       ReadStage::Finish},
      {"cut in the signature", [&] { return cutAt(multi, 5); }, PngProblem::EndsEarly,
       ReadStage::Open},
      {"cut in IHDR", [&] { return cutAt(multi, 20); }, PngProblem::EndsEarly, ReadStage::Open},
      {"cut in PLTE", [&] { return cutAt(multi, 8 + 25 + 100); }, PngProblem::EndsEarly,
       ReadStage::Open},
      {"cut in the image data", [&] { return cutAt(multi, multi.size() / 2); },
       PngProblem::EndsEarly, ReadStage::Rows},
      // All rows decode; only the end is missing.
      {"no IEND", [&] { return cutAt(multi, iend.offset); }, PngProblem::EndsEarly,
       ReadStage::Finish},
      {"half an IEND", [&] { return cutAt(multi, multi.size() - 6); }, PngProblem::EndsEarly,
       ReadStage::Finish},
      {"image data not zlib",
       [&] {
         Bytes f = one;
         const ChunkAt idat = find(f, "IDAT");
         f[idat.offset + 8] = 0x00;  // the zlib header
         fixCrc(f, idat);
         return f;
       },
       PngProblem::Damaged, ReadStage::Rows},
      {"filter type 9",
       [&] {
         Bytes f = one;
         const ChunkAt idat = find(f, "IDAT");
         f[idat.offset + 8 + 2 + 5] = 9;  // past the zlib and stored-block headers: row 0's filter
         fixCrc(f, idat);
         return f;
       },
       PngProblem::Damaged, ReadStage::Rows},
      {"bit depth 3",
       [&] {
         Bytes f = one;
         const ChunkAt ihdr = find(f, "IHDR");
         f[ihdr.offset + 8 + 8] = 3;
         fixCrc(f, ihdr);
         return f;
       },
       PngProblem::Damaged, ReadStage::Open},
      {"palette image without PLTE",
       [&] {
         Bytes f = one;
         const ChunkAt plte = find(f, "PLTE");
         f.erase(f.begin() + static_cast<ptrdiff_t>(plte.offset),
                 f.begin() + static_cast<ptrdiff_t>(plte.offset + 12 + plte.length));
         return f;
       },
       PngProblem::Damaged, ReadStage::Open},
      {"image data too short",
       [&] {
         RawPng png = patternPng(PngColour::Palette, 8, 64, 48, 256);
         Bytes f = handMadePng(png);
         png.rows.pop_back();
         png.header.height = 47;
         Bytes shorter = handMadePng(png);  // image data for 47 rows under a header of 48
         const ChunkAt ihdr = find(shorter, "IHDR");
         std::copy_n(f.begin() + static_cast<ptrdiff_t>(ihdr.offset), 25,
                     shorter.begin() + static_cast<ptrdiff_t>(ihdr.offset));
         return shorter;
       },
       PngProblem::Damaged, ReadStage::Rows},
      // A wrong CRC is damage in an ancillary chunk too, one libspng knows
      // or not, before the image data or after it.
      {"tEXt's CRC before the image data",
       [&] {
         return withChunk(one, "IDAT", badCrcChunk("tEXt", {'C', 0, 'x', 'y'}));
       },
       PngProblem::CrcWrong, ReadStage::Open},
      {"private chunk's CRC before the image data",
       [&] {
         return withChunk(one, "IDAT", badCrcChunk("prVt", {1, 2, 3}));
       },
       PngProblem::CrcWrong, ReadStage::Open},
      {"tEXt's CRC after the image data",
       [&] {
         return withChunk(one, "IEND", badCrcChunk("tEXt", {'C', 0, 'x', 'y'}));
       },
       PngProblem::CrcWrong, ReadStage::Finish},
      {"private chunk's CRC after the image data",
       [&] {
         return withChunk(one, "IEND", badCrcChunk("prVt", {1, 2, 3}));
       },
       PngProblem::CrcWrong, ReadStage::Finish},
      // Which of two palettes counts is anyone's guess: neither does.
      {"two PLTE chunks", [&] { return withChunk(one, "IDAT", otherPlte()); }, PngProblem::TwoPlte,
       ReadStage::Open},
      {"two PLTE chunks apart",
       [&] {
         return withChunk(withChunk(one, "IDAT", chunk("tEXt", Bytes{'C', 0, 'x'})), "IDAT",
                          otherPlte());
       },
       PngProblem::TwoPlte, ReadStage::Open},
      {"a PLTE after the image data too", [&] { return withChunk(one, "IEND", otherPlte()); },
       PngProblem::TwoPlte, ReadStage::Finish},
      {"two PLTE chunks in an RGB file",
       [&] {
         const Bytes rgb = handMadePng(patternPng(PngColour::Rgb, 8, 16, 8));
         return withChunk(withChunk(rgb, "IDAT", otherPlte()), "IDAT", otherPlte());
       },
       PngProblem::TwoPlte, ReadStage::Open},
      {"metadata beyond the limit",
       [&] {
         Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
         text.resize(PNG_CHUNK_CACHE_LIMIT, 'a');
         return withChunk(one, "IDAT", chunk("tEXt", text));
       },
       PngProblem::TooManyChunks, ReadStage::Open},
      {"chunks beyond the count",
       [&] {
         Bytes texts;
         for (size_t i = 0; i <= PNG_CHUNK_COUNT_LIMIT; ++i) {
           const Bytes text = chunk("tEXt", Bytes{'a', 0, 'b'});
           texts.insert(texts.end(), text.begin(), text.end());
         }
         return withChunk(one, "IDAT", texts);
       },
       PngProblem::TooManyChunks, ReadStage::Open},
  };
  for (const Damage& d : cases) {
    const ReadBack back = readWithTessix(d.file());
    ASSERT_TRUE(back.error) << d.name << ": read without error";
    EXPECT_EQ(back.error->problem, d.problem) << d.name << ": " << pngErrorText(*back.error);
    EXPECT_EQ(back.stage, d.stage) << d.name;
  }
}

// What is no damage: bytes after IEND are never read, and chunk types
// spelled inside other chunks' data are data (the walk over the chunk
// headers skips it).
TEST(PngDamage, HarmlessDamageReadsThePicture) {
  const RawPng png = patternPng(PngColour::Palette, 8, 64, 48, 256);
  const Bytes one = handMadePng(png);
  Bytes trailing = one;
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  const Bytes plteInData = withChunk(one, "IDAT", chunk("prVt", otherPlte()));
  const Bytes plteAfterIend = [&] {
    Bytes f = one;
    const Bytes plte = otherPlte();
    f.insert(f.end(), plte.begin(), plte.end());
    return f;
  }();
  for (const Bytes& file : {trailing, plteInData, plteAfterIend}) {
    const ReadBack back = readWithTessix(file);
    ASSERT_FALSE(back.error) << pngErrorText(*back.error);
    EXPECT_EQ(back.rows, png.rows);
  }
}

TEST(PngDamage, NotPngSaysWhatTheFileHolds) {
  const std::vector<std::pair<Bytes, std::string>> cases{
      {{'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0}, "it holds a BMP image"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, "it holds a JPEG image"},
      {{'<', '!', 'D', 'O', 'C', 'T', 'Y', 'P', 'E'}, "its first bytes are 3C 21 44 4F"},
      {{0x89, 'P', 'N', 'X', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, "its first bytes are 89 50 4E 58"},
      {{}, "it is empty"}};
  for (const auto& [file, holds] : cases) {
    const ReadBack back = readWithTessix(file);
    ASSERT_TRUE(back.error) << holds;
    EXPECT_EQ(back.error->problem, PngProblem::NotPng) << holds;
    EXPECT_EQ(pngErrorText(*back.error), "it is not a PNG file (" + holds + ")");
  }
}

TEST(PngDamage, ErrorTextsForMessages) {
  EXPECT_EQ(pngErrorText({PngProblem::CrcWrong, {}}), "a chunk's CRC is wrong");
  EXPECT_EQ(pngErrorText({PngProblem::EndsEarly, {}}), "it ends before IEND");
  EXPECT_EQ(pngErrorText({PngProblem::TwoPlte, {}}), "two PLTE chunks");
  EXPECT_EQ(pngErrorText({PngProblem::Damaged, "invalid filter"}), "it is damaged: invalid filter");
  EXPECT_EQ(pngErrorText({PngProblem::TooManyChunks, {}}),
            "its chunks besides the image need more than 4096 KiB or number more than 1000");
}

}  // namespace
}  // namespace tessix::test
