// Custom shape formulas and gradient angles on their own: the grammar's operators, functions
// and named values, equations needing one another, the faults that leave a parameter
// without a value, and the unit of bare gradient angles by producer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "odf/odp_internal.hpp"

namespace lq::odf {
namespace {

// Every expected number below rests on these settings: right-left is 110 - 10 = 100 and
// width*height is 100 * 50 = 5000. Changing one means working the cases out again.
OdpGeometryValues values() {
  OdpGeometryValues v;
  // The enumerator is the index into the named array, so names not set here keep whatever a fresh
  // OdpGeometryValues holds.
  const auto set = [&v](OdpNamedValue name, double value) { v.named[static_cast<std::size_t>(name)] = value; };
  set(OdpNamedValue::Pi, std::numbers::pi);
  set(OdpNamedValue::Left, 10);
  set(OdpNamedValue::Right, 110);
  set(OdpNamedValue::Width, 100);
  set(OdpNamedValue::Height, 50);
  // Modifiers are read by position: $0 is 7 and $1 is -2, so $0+$1 gives 5. $9 lies past these two
  // entries and reads as 0, not as a fault.
  v.modifiers = {7, -2};
  return v;
}

// Runs the formula as the sole equation and asks for it through its reference. An empty result
// means the formula has a fault; a formula naming any other equation cannot resolve here.
std::optional<double> evaluate(const std::string& formula) {
  OdpEquations equations({{"f", formula}}, values());
  return equations.parameter("?f");
}

TEST(OdpFormula, OperatorsFunctionsAndNamedValues) {
  // 8-2-1 and 12/2/3 pin grouping from the left: from the right they would give 7 and 18 instead
  // of 5 and 2. atan2(0,1) is pi/2, so the arguments come as x, then y, the reverse of std::atan2.
  // The condition of if must be above zero: -1 takes the third argument. Dividing by zero and the
  // root of a negative give 0 and still count as values.
  const std::vector<std::pair<std::string, double>> cases = {
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"-2*-3", 6},
      {"10/4", 2.5},
      {"8-2-1", 5},
      {"12/2/3", 2},
      {"abs(-3)", 3},
      {"sqrt(16)", 4},
      {"sin(pi/2)", 1},
      {"cos(0)", 1},
      {"tan(0)", 0},
      {"atan(1)*4", std::numbers::pi},
      {"atan2(0,1)", std::numbers::pi / 2},
      {"min(3,4)", 3},
      {"max(3,4)", 4},
      {"if(1,2,3)", 2},
      {"if(0,2,3)", 3},
      {"if(-1,2,3)", 3},
      {"$0+$1", 5},
      {"$9", 0},
      {"right-left", 100},
      {"width*height", 5000},
      {".5+1.5e1", 15.5},
      {"10/0", 0},
      {"sqrt(-1)", 0},
  };
  for (const auto& [formula, expected] : cases) {
    const std::optional<double> value = evaluate(formula);
    ASSERT_TRUE(value.has_value()) << formula;
    // The functions work in floating point, so results are compared within a tolerance and not
    // exactly.
    EXPECT_NEAR(*value, expected, 1e-9) << formula;
  }
}

TEST(OdpFormula, FaultsLeaveNoValue) {
  // Syntax errors, unknown names and references, wrong argument counts and the empty formula all
  // end without a value, unlike 10/0, which yields 0.
  for (const std::string formula : {"1+", "(1", "1)", "2**3", "foo", "sqrt(1,2)", "max(1)", "?missing", "$x", ""}) {
    EXPECT_FALSE(evaluate(formula).has_value()) << formula;
  }
  // Nesting past the bound is refused, not followed.
  EXPECT_FALSE(evaluate(std::string(100, '(') + "1" + std::string(100, ')')).has_value());
  // Twenty levels must still work, so the bound may move only between this depth and the hundred
  // refused above.
  EXPECT_TRUE(evaluate(std::string(20, '(') + "1" + std::string(20, ')')).has_value());
}

TEST(OdpFormula, EquationsNeedOneAnotherInAnyOrder) {
  // The equations stand in the reverse of the order they are needed: c is 7, b is 7 * 2 = 14, a is
  // 14 + 1 = 15.
  OdpEquations chain({{"a", "?b+1"}, {"b", "?c*2"}, {"c", "$0"}}, values());
  EXPECT_EQ(chain.parameter("?a"), 15);
  EXPECT_EQ(chain.parameter("?c"), 7);
  // A cycle has no value, nor has what needs it; the rest still evaluates.
  OdpEquations cycle({{"a", "?b"}, {"b", "?a"}, {"c", "?a+1"}, {"d", "3"}}, values());
  // c is not part of the loop between a and b, but it needs a and so ends without a value too.
  EXPECT_FALSE(cycle.parameter("?c").has_value());
  EXPECT_FALSE(cycle.parameter("?a").has_value());
  EXPECT_EQ(cycle.parameter("?d"), 3);
}

TEST(OdpFormula, LongChainsEvaluateWithoutDeepRecursion) {
  // Each equation needs the next one: the evaluation walks an explicit stack.
  std::vector<std::pair<std::string, std::string>> equations;
  // Makes one equation fewer than the limit, since the closing constant takes the last place and
  // the list then holds exactly kMaxOdpEquations.
  for (std::size_t i = 0; i + 1 < kMaxOdpEquations; ++i) {
    equations.emplace_back("e" + std::to_string(i), "?e" + std::to_string(i + 1) + "+1");
  }
  equations.emplace_back("e" + std::to_string(kMaxOdpEquations - 1), "0");
  OdpEquations chain(equations, values());
  // Each link adds 1 to the final 0, so the first equation equals the number of links.
  EXPECT_EQ(chain.parameter("?e0"), static_cast<double>(kMaxOdpEquations - 1));
}

TEST(OdpFormula, PathParameters) {
  // With no equations, a parameter can still be a plain number, a named value or a modifier; only
  // references such as ?f0 have nothing to find.
  OdpEquations equations({}, values());
  EXPECT_EQ(equations.parameter("12.5"), 12.5);
  EXPECT_EQ(equations.parameter("-3"), -3);
  EXPECT_EQ(equations.parameter("width"), 100);
  EXPECT_EQ(equations.parameter("$1"), -2);
  // The whole token must be a number, so 12x is refused, and nan and inf, which C++ number parsing
  // can accept, must not slip through as coordinates.
  for (const char* token : {"?f0", "12x", "nan", "inf", "bogus"}) EXPECT_FALSE(equations.parameter(token)) << token;
}

// The format version is weighed first and the producer matters for 1.2. No version or 1.1 means
// tenths, and 1.3 does not, even from an old LibreOffice. Within 1.2, LibreOffice 6.4 and the two
// OpenOffice names use tenths, while LibreOffice 7.4 and an unnamed producer do not.
TEST(OdpGradientAngles, BareAnglesTakeTheirProducersUnit) {
  EXPECT_TRUE(odf_angles_in_tenths(std::nullopt, ""));
  EXPECT_TRUE(odf_angles_in_tenths(std::string("1.1"), ""));
  EXPECT_TRUE(odf_angles_in_tenths(std::string("1.2"), "LibreOffice/6.4.7.2$Linux_X86_64"));
  EXPECT_TRUE(odf_angles_in_tenths(std::string("1.2"), "OpenOffice.org/3.2$Win32"));
  EXPECT_TRUE(odf_angles_in_tenths(std::string("1.2"), "Apache_OpenOffice/4.1.13$Linux"));
  EXPECT_FALSE(odf_angles_in_tenths(std::string("1.2"), "LibreOffice/7.4.7.2$Linux_X86_64"));
  EXPECT_FALSE(odf_angles_in_tenths(std::string("1.2"), ""));
  EXPECT_FALSE(odf_angles_in_tenths(std::string("1.3"), "LibreOffice/5.4.2.2"));
}

}  // namespace
}  // namespace lq::odf
