// The name fix-up under the rules of a host whose file names ignore case
// and which opens devices for names like CON (Windows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/image_names.h"

namespace tessix {
namespace {

// Drives fixImageNames from a table: each row's asRead list goes through it under that row's
// rules, and the whole result must equal fixed. Names pair up by position, and order matters,
// since an earlier name keeps its spelling and a later clash gets the count.
struct RulesCase {
  const char* what;
  NameRules rules;
  std::vector<std::string> asRead;
  std::vector<std::string> fixed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RulesCase.
void PrintTo(const RulesCase& c, std::ostream* os) {
  *os << c.what;
}

class HostNameRules : public testing::TestWithParam<RulesCase> {};

TEST_P(HostNameRules, FixesNames) {
  const RulesCase& c = GetParam();
  EXPECT_EQ(fixImageNames(c.asRead, c.rules), c.fixed) << c.what;
}

// With both rules off, car and CAR stay apart and CON is an ordinary name.
constexpr NameRules kPosix{false, false};
constexpr NameRules kWindows{true, true};

// In the Sky row, SKY takes SKY1, so sky1 would clash with it ignoring case and sky moves on to
// sky2. The cut to eight characters comes before the device mend: nul.abcdefg becomes nul.abcd,
// then nul_.abcd, nine long.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostNameRules,
    testing::Values(
        RulesCase{"case kept apart where names keep case", kPosix, {"car", "CAR"}, {"car", "CAR"}},
        RulesCase{"case-blind clash mended", kWindows, {"car", "CAR"}, {"car", "CAR1"}},
        RulesCase{"mend goes on to a free count",
                  kWindows,
                  {"Sky", "SKY", "sky"},
                  {"Sky", "SKY1", "sky2"}},
        RulesCase{"a mended name clashes with a later name",
                  kWindows,
                  {"A", "A", "a1"},
                  {"A", "A1", "a11"}},
        RulesCase{"devices in any case",
                  kWindows,
                  {"CON", "prn", "Aux", "nul", "COM1", "com9", "LPT1", "lpt9"},
                  {"CON_", "prn_", "Aux_", "nul_", "COM1_", "com9_", "LPT1_", "lpt9_"}},
        RulesCase{"near-devices stay",
                  kWindows,
                  {"COM0", "LPT0", "COM10", "CONX", "XCON", "CO", "NULL"},
                  {"COM0", "LPT0", "COM10", "CONX", "XCON", "CO", "NULL"}},
        RulesCase{"a device before a dot or blanks",
                  kWindows,
                  {"con.x", "NUL ", "aux .a"},
                  {"con_.x", "NUL_ ", "aux_ .a"}},
        RulesCase{
            "devices are files where there are none", kPosix, {"CON", "nul.x"}, {"CON", "nul.x"}},
        RulesCase{
            "a repeated device name", kWindows, {"CON", "CON", "CON"}, {"CON_", "CON1", "CON2"}},
        RulesCase{"a device's mend clashes with a real name",
                  kWindows,
                  {"con", "CON_"},
                  {"con_", "CON_1"}},
        RulesCase{"a device cut from a longer name",
                  kWindows,
                  {"AUXILIARY", "nul.abcdefg"},
                  {"AUXILIAR", "nul_.abcd"}}),
    [](const testing::TestParamInfo<RulesCase>& param) {
      // Test names can't hold blanks or punctuation, so the row's index stands in for its text;
      // inserting a row renumbers those after it.
      return "case" + std::to_string(param.index);
    });

}  // namespace
}  // namespace tessix
