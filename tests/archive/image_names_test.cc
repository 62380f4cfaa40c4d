// The name fix-up: names cut to 8 characters, repeats counted, unsafe bytes
// replaced, and fixed names that still collide told apart.
#include "archive/image_names.h"

#include <gtest/gtest.h>

namespace tessix {
namespace {

using Names = std::vector<std::string>;

// One row of the table below: names in catalog order and the names expected at the same positions,
// so a right name in the wrong place fails too.
struct FixCase {
  const char* what;
  Names asRead;
  Names fixed;
};

TEST(FixImageNames, CutsCountsAndMendsCollisions) {
  // The first SKY keeps its name and the ten after it take the counts 1 to 10, so the eleventh,
  // SKY10, is the first to need two digits.
  Names elevenSky(11, "SKY");
  Names elevenSkyFixed{"SKY"};
  for (int n = 1; n <= 10; ++n) elevenSkyFixed.push_back("SKY" + std::to_string(n));

  // A name already taken moves the later image on to another count. In {"X", "X", "X1", "X1"} the
  // second X takes X1, so the first X1 as read gets a count of its own, X11, and the next one X12.
  // A one-digit count follows at most 7 characters, which is why ABCDEFGHIJ repeats as ABCDEFG1.
  const FixCase cases[] = {
      {"no images", {}, {}},
      {"short names stay", {"CAR", "sky", "A"}, {"CAR", "sky", "A"}},
      {"repeats are counted", {"CAR", "CAR", "CAR"}, {"CAR", "CAR1", "CAR2"}},
      {"long name cut to 8", {"ABCDEFGHIJ"}, {"ABCDEFGH"}},
      {"twelve characters", {"ABCDEFGHIJKL"}, {"ABCDEFGH"}},
      {"long repeat keeps 7 and the count", {"ABCDEFGHIJ", "ABCDEFGHIJ"}, {"ABCDEFGH", "ABCDEFG1"}},
      {"tenth repeat has two digits", elevenSky, elevenSkyFixed},
      {"case matters", {"car", "CAR"}, {"car", "CAR"}},
      {"repeats apart",
       {"SKY", "CAR", "SKY", "CAR", "SKY"},
       {"SKY", "CAR", "SKY1", "CAR1", "SKY2"}},
      // Fixed names that would share a file are told apart.
      {"same first 8 characters", {"ABCDEFGHX", "ABCDEFGHY"}, {"ABCDEFGH", "ABCDEFG1"}},
      {"three with the same first 8",
       {"ABCDEFGHX", "ABCDEFGHY", "ABCDEFGHZ"},
       {"ABCDEFGH", "ABCDEFG1", "ABCDEFG2"}},
      {"count meets a name as read", {"A", "A", "A1"}, {"A", "A1", "A11"}},
      {"mend skips a taken count", {"AB1", "AB", "AB"}, {"AB1", "AB", "AB2"}},
      {"mended name is taken too", {"X", "X", "X1", "X1"}, {"X", "X1", "X11", "X12"}},
      {"long mend", {"ABCDEFGH", "ABCDEFGHI", "ABCDEFG1"}, {"ABCDEFGH", "ABCDEFG1", "ABCDEFG2"}},
      // Names as read made safe first, then fixed as usual.
      {"path separators", {"../../x", "a\\b"}, {".._.._x", "a_b"}},
      {"escape sequence", {"\x1b[2J"}, {"_[2J"}},
      {"empty names", {"", ""}, {"_", "_1"}},
      {"equal once safe", {"a/b", "a\\b", "a:b"}, {"a_b", "a_b1", "a_b2"}},
      {"cut after making safe", {"..\\..\\evil.exe"}, {".._.._ev"}},
  };
  for (const FixCase& c : cases) {
    EXPECT_EQ(fixImageNames(c.asRead, NameRules{}), c.fixed) << c.what;
  }
}

TEST(FixImageNames, FinalNamesAreDistinctAndSafe) {
  // Names chosen to collide in every way the fix-up can make them collide.
  const Names asRead{"A",         "A",        "A1",       "A11", "A1", "A", "ABCDEFGHX",
                     "ABCDEFGHY", "ABCDEFG1", "ABCDEFG1", "",    "_",  "/", "?",
                     "ABCDEFGH",  "A",        "A",        "A",   "A",  "A", "A",
                     "A",         "A",        "A",        "A"};
  // Different routes can spell one name: A with count 11 and A1 with count 1 are both A11, which
  // is also there as read. The empty name, _, / and ? all come down to _.
  const Names fixed = fixImageNames(asRead, NameRules{});
  ASSERT_EQ(fixed.size(), asRead.size());
  for (size_t i = 0; i < fixed.size(); ++i) {
    EXPECT_FALSE(fixed[i].empty());
    // A long name keeps 7 characters before its count, so a two-digit count makes 9, one more than
    // the cut to 8.
    EXPECT_LE(fixed[i].size(), 9u) << fixed[i];
    EXPECT_EQ(fixed[i].find_first_of("/\\:*?\"<>|"), std::string::npos) << fixed[i];
    for (size_t k = 0; k < i; ++k) EXPECT_NE(fixed[i], fixed[k]) << "images " << k << " and " << i;
  }
}

TEST(SafeImageName, ReplacesUnprintableAndReservedBytes) {
  EXPECT_EQ(safeImageName("SKY"), "SKY");
  EXPECT_EQ(safeImageName(""), "_");
  EXPECT_EQ(safeImageName(" ~a.b-c"), " ~a.b-c");  // 32 and 126 are printable
  EXPECT_EQ(safeImageName("/\\:*?\"<>|"), "_________");
  // 31 and 127 lie just outside the printable range on either side. 0x80 and 0xff are negative
  // where char is signed and must be replaced there too.
  EXPECT_EQ(safeImageName(std::string("\x01\x1f\x7f\x80\xff", 5)), "_____");
  EXPECT_EQ(safeImageName("a\tb\nc\rd"), "a_b_c_d");
}

TEST(FixImageNames, HostRulesForCaseBlindAndDeviceNameHosts) {
  const NameRules caseBlind{true, false};
  // CAR counts as a repeat of car here, yet keeps its own capitals: only the comparison ignores
  // case.
  EXPECT_EQ(fixImageNames({"car", "CAR", "Car"}, caseBlind), (Names{"car", "CAR1", "Car2"}));
  EXPECT_EQ(fixImageNames({"sky", "SKY"}, NameRules{}), (Names{"sky", "SKY"}));

  const NameRules devices{false, true};
  // The whole name is matched, in lower case too although case blindness is off: nul becomes nul_,
  // while COM, COM0 and CONSOLE stay.
  EXPECT_EQ(fixImageNames({"CON", "nul", "COM1", "LPT9", "COM", "COM0", "CONSOLE"}, devices),
            (Names{"CON_", "nul_", "COM1_", "LPT9_", "COM", "COM0", "CONSOLE"}));
  EXPECT_EQ(fixImageNames({"CON"}, NameRules{}), (Names{"CON"}));
}

TEST(FixCatalogNames, RewritesTheCatalogsNamesOnly) {
  BfaCatalog catalog;
  catalog.mainHdr.numRecs = 3;
  catalog.bfaHdr[0].name = "WHEELLEFT";
  catalog.bfaHdr[1].name = "WHEELLEFT";
  catalog.bfaHdr[2].name = "a|b";
  catalog.bfaHdr[3].name = "NOT AN IMAGE";  // beyond numRecs: untouched
  catalog.bfaHdr[1].recLen = 77;
  fixCatalogNames(catalog);
  EXPECT_EQ(catalog.bfaHdr[0].name, "WHEELLEF");
  EXPECT_EQ(catalog.bfaHdr[1].name, "WHEELLE1");
  EXPECT_EQ(catalog.bfaHdr[2].name, "a_b");
  EXPECT_EQ(catalog.bfaHdr[3].name, "NOT AN IMAGE");
  EXPECT_EQ(catalog.bfaHdr[1].recLen, 77u);

  BfaCatalog none;
  // The number of records is not set here, so even entry 0 lies beyond the images.
  none.bfaHdr[0].name = "LEFT ALONE";
  fixCatalogNames(none);
  EXPECT_EQ(none.bfaHdr[0].name, "LEFT ALONE");
}

}  // namespace
}  // namespace tessix
