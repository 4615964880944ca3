/*
 * Checks the calculator's expression evaluator and its number formatter. Evaluation takes a text
 * and optional limits and returns either a double or an error, so the tests confirm success before
 * they read a value. The limits guard against long or deeply nested input, and the tests sit
 * exactly on both sides of each one. The formatter is tested separately with plain doubles.
 */
#include "providers/dynamic/calculator_expression_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vemra::dynamic {
namespace {

TEST(EvaluateExpression, FollowsPrecedenceAssociativityAndFunctions) {
  struct Case {
    const char* text;
    double value;
  };
  // Powers group from the right and bind tighter than a leading minus: 2^3^2 is 2^9 = 512 and -2^2
  // is -4. Remainder shares the rank of multiplication, so 2*3%4 is 6%4 = 2, and it takes the sign
  // of the left side. With two arguments, log takes the base first and round takes the step first:
  // round(0.25, 1.3) is the multiple of 0.25 nearest to 1.3, which is 1.25.
  const Case cases[] = {
      {"2+2", 4},
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"10-4-3", 3},
      {"48/4/2", 6},
      {"2^3^2", 512},
      {"-2^2", -4},
      {"(-2)^2", 4},
      {"2^-1", 0.5},
      {"2^-1^2", 0.5},
      {"2*-3", -6},
      {"--3", 3},
      {"+-3", -3},
      {"10%3", 1},
      {"-7%3", -1},
      {"2*3%4", 2},
      {"10/4", 2.5},
      {"  2 *\t 3 ", 6},
      {".5+.5", 1},
      {"5.+1", 6},
      {"1e3+1", 1001},
      {"2.5E-1*4", 1},
      {"min(3, 1, 2)", 1},
      {"max(4)", 4},
      {"max(1,7,3)", 7},
      {"round(2.5)", 3},
      {"round(-2.5)", -3},
      {"round(0.25, 1.3)", 1.25},
      {"log(1000)", 3},
      {"log(2, 8)", 3},
      {"int(-2.7)", -2},
      {"floor(-2.5)", -3},
      {"ceil(2.1)", 3},
      {"abs(-4)", 4},
      {"sign(-3)", -1},
      {"sign(0)", 0},
      {"sin(0)+cos(0)", 1},
      {"atan(1)*4-pi()", 0},
      {"2*pi - 2*pi()", 0},
      {"e()", std::exp(1.0)},
      {"e-1", std::exp(1.0) - 1},
      {"acosh(1)+asinh(0)+atanh(0)+tanh(0)+sinh(0)-cosh(0)+1", 0},
      {"asin(1)*2-acos(-1)+tan(0)", 0},
      {"((((1))))", 1},
      {"max(1, (2+3)*2)", 10},
  };
  for (const auto& c : cases) {
    const auto r = evaluate_expression(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message();
    EXPECT_NEAR(*r, c.value, 1e-12) << c.text;
  }
}

TEST(EvaluateExpression, RejectsMalformedInput) {
  // There is no implied multiplication, so "2 (3)" fails, and a comma is valid only between the
  // arguments of a call. Functions also reject a wrong number of arguments.
  const char* const cases[] = {
      "",        "   ",       "2+",        "(2",          "2)",         "2 3",      "2**3",   "1..2",
      "2e",      "foo(1)",    "x+1",       "sin()",       "sin(1,2)",   "round(1,2,3)", "log()", "min()",
      "pi(1)",   "max(1,)",   "(,)",       "2+*3",        "3!",         "1,2",      "#1",     "2 (3)",
      "\xef\xbc\x92+1",  // a full-width digit is no digit
  };
  for (const char* text : cases) {
    EXPECT_FALSE(evaluate_expression(text).ok()) << text;
  }
}

TEST(EvaluateExpression, DivisionByZeroGivesNonFiniteValues) {
  // Dividing by zero is not an evaluation error, so a caller that wants only finite results has to
  // test the value itself.
  const auto inf = evaluate_expression("1/0");
  ASSERT_TRUE(inf.ok());
  EXPECT_TRUE(std::isinf(*inf));
  const auto nan = evaluate_expression("0/0");
  ASSERT_TRUE(nan.ok());
  EXPECT_TRUE(std::isnan(*nan));
}

// A depth of 2 gives "((1))".
std::string nested(std::size_t depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); }

TEST(EvaluateExpression, NestingDeeperThanTheLimitIsAnError) {
  EXPECT_TRUE(evaluate_expression(nested(32)).ok());
  EXPECT_FALSE(evaluate_expression(nested(33)).ok());
  // Argument lists count as nesting too.
  std::string calls;
  for (int i = 0; i < 33; ++i) calls += "abs(";
  calls += "1" + std::string(33, ')');
  EXPECT_FALSE(evaluate_expression(calls).ok());
  // The first limit is the text length and the second the nesting depth, so only the depth differs
  // from the calls above.
  EXPECT_TRUE(evaluate_expression(nested(3), ExpressionLimits{4096, 3}).ok());
  EXPECT_FALSE(evaluate_expression(nested(4), ExpressionLimits{4096, 3}).ok());
}

TEST(EvaluateExpression, DeepInputNeverRecursesPastTheLimit) {
  // Long runs of signs and operators are loops, not recursion.
  EXPECT_EQ(*evaluate_expression(std::string(4000, '-') + "1"), 1);
  // The sum has 1 + 2 * 2000 = 4001 characters, which keeps it, like the signs above, below the
  // length limit of 4096.
  std::string sum = "1";
  for (int i = 0; i < 2000; ++i) sum += "+1";
  EXPECT_EQ(*evaluate_expression(sum), 2001);
  EXPECT_FALSE(evaluate_expression(std::string(100000, '(')).ok());
}

TEST(EvaluateExpression, TextLongerThanTheLimitIsNotRead) {
  // Adding two characters at a time to one gives odd lengths, so the loop stops at exactly 4095.
  // Trailing blanks count towards the length: one more reaches 4096 and passes, a second one
  // fails.
  std::string text = "1";
  while (text.size() < 4095) text += "+0";
  ASSERT_EQ(text.size(), 4095u);
  EXPECT_TRUE(evaluate_expression(text).ok());
  EXPECT_TRUE(evaluate_expression(text + " ").ok());
  EXPECT_FALSE(evaluate_expression(text + "  ").ok());
}

TEST(FormatCalculatorNumber, WritesWholeAndShortestForms) {
  struct Case {
    double value;
    const char* text;
  };
  // Exponents are never written, for tiny or huge values alike, and negative zero loses its sign.
  // Large values show the shortest digits that identify the double, padded with zeros: 2^60 is
  // 1152921504606846976 but appears as 1152921504606847000.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {4, "4"},
      {-12, "-12"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1000000000000000"},
      {-1e15, "-1000000000000000"},
      {1e14 + 0.5, "100000000000000.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {-0.5, "-0.5"},
      {1.5, "1.5"},
      {std::ldexp(1.0, 60), "1152921504606847000"},
      {1e21, "1000000000000000000000"},
      {123.456, "123.456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_calculator_number(c.value), c.text) << c.text;
  }
}

}  // namespace
}  // namespace vemra::dynamic
