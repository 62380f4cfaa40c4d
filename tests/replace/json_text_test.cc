// The text of JSON lines: an image name's bytes each become the character
// of the same value; a path or message stays as it is when it is valid
// UTF-8 and is mapped the same way when it is not, so that the JSON library
// never meets bytes it refuses and a script can get the bytes back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "replace/json_lines.h"

namespace tessix {
namespace {

TEST(JsonText, NameBytesBecomeTheCharactersOfTheirValues) {
  EXPECT_EQ(latin1Text("SKY"), "SKY");
  EXPECT_EQ(latin1Text(std::string("\x01\x7f\x80\xe9\xff", 5)), "\x01\x7f\xc2\x80\xc3\xa9\xc3\xbf");
  // Valid UTF-8 in a name is bytes all the same.
  EXPECT_EQ(latin1Text("\xc3\xa9"), "\xc3\x83\xc2\xa9");
  EXPECT_EQ(latin1Text(std::string("A\0B", 3)), std::string("A\0B", 3));
}

TEST(JsonText, PathsStayUtf8WhereTheyAreValid) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"demo/SKYLINE.bmp", true},
      {"caf\xc3\xa9/a.bmp", true},  // two bytes
      {"\xe2\x82\xac", true},       // three
      {"\xf0\x9f\x8e\xae", true},   // four
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF, the last
      {"caf\xe9/a.bmp", false},     // Latin-1
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},  // no such lead byte
      {"\xe2\x82", false},          // cut short
      {"\x80", false},              // a continuation alone
      {"\xc3\xa9\xe9", false},      // valid, then not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const std::string made = utf8OrLatin1(c.text);
    EXPECT_EQ(made, c.valid ? c.text : latin1Text(c.text));
    // Whatever it was, the JSON library takes it, as plain ASCII.
    const std::string dumped = nlohmann::json(made).dump(-1, ' ', true);
    for (const char ch : dumped) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
  }
}

}  // namespace
}  // namespace tessix
