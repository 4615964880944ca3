// The calculator's arithmetic: a small recursive-descent evaluator over doubles, bounded in
// input length and nesting depth, and the way its values are written.
//
// Grammar (blanks allowed between tokens):
//   expr    := term (("+" | "-") term)*
//   term    := unary (("*" | "/" | "%") unary)*
//   unary   := ("+" | "-")* power
//   power   := primary ("^" unary)?          right-associative, binds tighter than a sign
//   primary := number | "(" expr ")" | name "(" [expr ("," expr)*] ")" | "pi" | "e"
//   number  := digits ["." digits] | "." digits, optionally followed by e[+-]digits
// "%" is the floating-point remainder. Functions: e() pi(), floor int ceil abs sign sin cos tan
// asin acos atan sinh cosh tanh asinh acosh atanh (one argument), round (value, or modulus and
// value), log (value in base 10, or base and value), min max (one or more).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra::dynamic {

struct ExpressionLimits {
  std::size_t max_length = 4096;  // bytes of the whole text
  std::size_t max_depth = 32;     // parentheses and argument lists nested in one another
};

// The value of the expression, or an error naming what is wrong. The value may be infinite or
// NaN (1/0, 0/0); the caller decides what to do with those.
Result<double> evaluate_expression(std::string_view text, const ExpressionLimits& limits = {});

// "0" for both zeros; whole values below 1e15 in magnitude without a point; any other finite
// value in its shortest round-trip digits, written out positionally without an exponent.
std::string format_calculator_number(double value);

}  // namespace vemra::dynamic
