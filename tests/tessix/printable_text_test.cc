// The one rule by which paths and names reach the screen: control
// characters in every form shown as \xHH, everything else as it is.
#include <gtest/gtest.h>

#include <string>

#include "base/text_format.h"

namespace tessix {
namespace {

struct PrintableCase {
  const char* what;
  std::string in;
  std::string out;
};

TEST(PrintableText, ShowsEveryControlCharacterAsHex) {
  const PrintableCase cases[] = {
      {"plain ASCII", "demo/SKYLINE.bmp", "demo/SKYLINE.bmp"},
      {"backslashes stay", "c:\\carsets\\x1B", "c:\\carsets\\x1B"},
      {"ESC, BEL (a title change)", "x\x1b]0;TITLE\x07\x1b[2J", "x\\x1B]0;TITLE\\x07\\x1B[2J"},
      {"CR, LF, TAB, NUL", std::string("a\rb\nc\td\0e", 9), "a\\x0Db\\x0Ac\\x09d\\x00e"},
      {"DEL", "a\x7f", "a\\x7F"},
      {"space and tilde are printable", " ~", " ~"},
      {"a stray C1 byte (CSI)",
       "\x9b"
       "31m",
       "\\x9B31m"},
      {"stray bytes 0x80 and 0x9F", "\x80\x9f", "\\x80\\x9F"},
      {"U+009B in UTF-8 by its code point",
       "\xc2\x9b"
       "2J",
       "\\x9B2J"},
      {"U+0080 and U+009F in UTF-8", "\xc2\x80\xc2\x9f", "\\x80\\x9F"},
      {"U+00A0 and U+00E9 stay", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
      {"Cyrillic and Polish", "\xd0\x9a\xd0\xb0\xd1\x80 \xc5\x9bl\xc4\x85ski",
       "\xd0\x9a\xd0\xb0\xd1\x80 \xc5\x9bl\xc4\x85ski"},
      {"three and four bytes", "\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      // Bytes of no valid sequence: 0x80-0x9F shown, 0xA0-0xFF left.
      {"sequence cut short", "\xe2\x82", "\xe2\\x82"},
      {"sequence cut by ASCII", "\xe2\x9bx", "\xe2\\x9Bx"},
      {"overlong U+009B", "\xc0\x9b", "\xc0\\x9B"},
      {"overlong three bytes", "\xe0\x82\x9b", "\xe0\\x82\\x9B"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
      {"lone Latin-1 letter", "caf\xe9", "caf\xe9"},
      {"stray lead before a valid C1", "\xc2\xc2\x9b", "\xc2\\x9B"},
      {"empty", "", ""},
  };
  for (const PrintableCase& c : cases) {
    const std::string shown = printableText(c.in);
    EXPECT_EQ(shown, c.out) << c.what;
    EXPECT_EQ(printableText(shown), shown) << c.what << ": the rule applied twice changes nothing";
  }
}

// Whatever bytes come in, none that a terminal acts on comes out: no byte
// below 32 nor 127, and 0x80-0x9F only inside a valid sequence for a code
// point from U+00A0 on.
TEST(PrintableText, NoByteSequenceLeavesAControl) {
  std::string all;
  for (int a = 0; a < 256; ++a) {
    for (int b : {0x00, 0x1b, 0x80, 0x9b, 0x9f, 0xa0, 0xbf, 0xc2, 0xe2}) {
      all += static_cast<char>(a);
      all += static_cast<char>(b);
    }
  }
  const std::string shown = printableText(all);
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    ASSERT_FALSE(c < 32 || c == 127) << "byte " << unsigned{c} << " at " << i;
    if (c >= 0x80 && c <= 0x9f) {
      // Only a continuation byte, never one on its own or after C2 (U+0080-U+009F).
      const auto before = i == 0 ? 0U : unsigned{static_cast<unsigned char>(shown[i - 1])};
      ASSERT_TRUE(before >= 0x80 && before != 0xc2) << "byte " << unsigned{c} << " at " << i;
    }
  }
}

}  // namespace
}  // namespace tessix
