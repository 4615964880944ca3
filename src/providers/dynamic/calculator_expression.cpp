/*
 * Evaluates arithmetic text to a double and writes doubles back as decimal text.
 * evaluate_expression checks the length and makes a Parser for a single run: expr calls term, term
 * calls unary, unary calls primary, and primary returns to expr for parentheses and, through name,
 * for arguments. They share pos_, the next unread byte, and depth_, the nesting open at that
 * point. No tree is built: values are computed as the text is read, and the first error goes
 * straight up and ends the run. Infinity and NaN pass through as values, so a caller must sort
 * them out before format_calculator_number.
 */
#include "providers/dynamic/calculator_expression_p.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace vemra::dynamic {
namespace {

// Range tests keep the locale out of it, and bytes outside ASCII match none of these four.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct Arity {
  std::size_t min;
  std::size_t max;  // SIZE_MAX: any number
};

// Case-sensitive. Keep in step with apply_function: a one-argument name added only here would be
// computed as atanh there.
std::optional<Arity> function_arity(std::string_view name) {
  if (name == "e" || name == "pi") return Arity{0, 0};
  if (name == "round" || name == "log") return Arity{1, 2};
  if (name == "min" || name == "max") return Arity{1, SIZE_MAX};
  for (std::string_view one : {"floor", "int", "ceil", "abs", "sign", "sin", "cos", "tan", "asin", "acos", "atan",
                               "sinh", "cosh", "tanh", "asinh", "acosh", "atanh"}) {
    if (name == one) return Arity{1, 1};
  }
  return std::nullopt;
}

// Reads a[0] and a[1] unchecked, so name() has to test the argument count first.
double apply_function(std::string_view name, const std::vector<double>& a) {
  if (name == "e") return std::exp(1.0);
  if (name == "pi") return std::acos(-1.0);
  if (name == "round") {
    if (a.size() == 1) return std::round(a[0]);
    // round(5, 12) is round(2.4) * 5 = 10.
    return std::round(a[1] / a[0]) * a[0];
  }
  if (name == "log") {
    if (a.size() == 1) return std::log10(a[0]);
    return std::log(a[1]) / std::log(a[0]);
  }
  if (name == "min" || name == "max") {
    double v = a[0];
    for (std::size_t i = 1; i < a.size(); ++i) {
      // fmin and fmax drop a NaN when the other operand is a number; this test lets it reach the
      // result.
      if (std::isnan(a[i]) || std::isnan(v)) return std::nan("");
      v = name == "min" ? std::fmin(v, a[i]) : std::fmax(v, a[i]);
    }
    return v;
  }
  const double x = a[0];
  if (name == "floor") return std::floor(x);
  if (name == "int") return std::trunc(x);
  if (name == "ceil") return std::ceil(x);
  if (name == "abs") return std::fabs(x);
  // NaN fails both comparisons and would come out as 0 without the first test.
  if (name == "sign") return std::isnan(x) ? x : (x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0));
  if (name == "sin") return std::sin(x);
  if (name == "cos") return std::cos(x);
  if (name == "tan") return std::tan(x);
  if (name == "asin") return std::asin(x);
  if (name == "acos") return std::acos(x);
  if (name == "atan") return std::atan(x);
  if (name == "sinh") return std::sinh(x);
  if (name == "cosh") return std::cosh(x);
  if (name == "tanh") return std::tanh(x);
  if (name == "asinh") return std::asinh(x);
  if (name == "acosh") return std::acosh(x);
  return std::atanh(x);  // the last of function_arity's names
}

// Recursion happens only through parentheses and argument lists, so the depth bound also bounds
// the stack; runs of signs and chains of operators are handled by loops.
class Parser {
 public:
  Parser(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

  Result<double> parse_all() {
    auto v = expr();
    if (!v) return v;
    skip_blanks();
    // A valid start is not enough: "2 3" reads the 2, then fails on the '3' at offset 2.
    if (pos_ < text_.size()) return unexpected();
    return v;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }
  // Blanks are skipped even when the character does not match, which leaves pos_ on the character
  // that unexpected() will name.
  bool eat(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  Error unexpected() const {
    if (pos_ >= text_.size()) return Error("unexpected end of expression");
    return Error("unexpected character '" + std::string(1, text_[pos_]) + "' at offset " + std::to_string(pos_));
  }

  Result<double> expr() {
    auto left = term();
    if (!left) return left;
    double v = *left;
    // Folds from the left: 10-4-3 goes 10, 6, 3.
    for (;;) {
      const bool plus = eat('+');
      if (!plus && !eat('-')) return v;
      auto right = term();
      if (!right) return right;
      v = plus ? v + *right : v - *right;
    }
  }

  Result<double> term() {
    auto left = unary();
    if (!left) return left;
    double v = *left;
    for (;;) {
      char op = 0;
      for (char c : {'*', '/', '%'}) {
        if (eat(c)) {
          op = c;
          break;
        }
      }
      if (op == 0) return v;
      auto right = unary();
      if (!right) return right;
      // fmod takes the sign of the dividend: -7 % 3 is -1.
      if (op == '*') v *= *right;
      else if (op == '/') v /= *right;
      else v = std::fmod(v, *right);
    }
  }

  // Signs, then a power chain whose exponents may carry signs of their own (2^-1).
  Result<double> unary() {
    bool negative = false;
    for (;;) {
      if (eat('-')) negative = !negative;
      else if (!eat('+')) break;
    }
    std::vector<double> operands;
    // signs[i] belongs to operands[i]; entry 0 is the sign in front of the whole chain.
    std::vector<bool> signs{negative};
    for (;;) {
      auto base = primary();
      if (!base) return base;
      operands.push_back(*base);
      if (!eat('^')) break;
      bool exp_negative = false;
      for (;;) {
        if (eat('-')) exp_negative = !exp_negative;
        else if (!eat('+')) break;
      }
      signs.push_back(exp_negative);
    }
    // Right to left: a^-b^c is a^(-(b^c)).
    double v = operands.back();
    // For 2^3^2, v starts at 2, becomes 3^2 = 9, then 2^9 = 512. Each exponent gets its sign just
    // before it is used, so 2^-1 is 0.5.
    for (std::size_t i = operands.size() - 1; i > 0; --i) {
      if (signs[i]) v = -v;
      v = std::pow(operands[i - 1], v);
    }
    // The leading sign is applied last, so -2^2 is -4.
    return signs[0] ? -v : v;
  }

  Result<double> primary() {
    skip_blanks();
    if (pos_ >= text_.size()) return unexpected();
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      VEMRA_TRY(enter());
      auto v = expr();
      if (!v) return v;
      if (!eat(')')) return unexpected();
      // Error returns skip this step, which does no harm because the parser is dropped after the
      // first error.
      --depth_;
      return v;
    }
    if (is_digit(c) || c == '.') return number();
    if (is_name_start(c)) return name();
    return unexpected();
  }

  Status enter() {
    // Counts open levels, not parentheses in total: "(1)+(2)" reaches depth 1, "((1))" depth 2.
    if (++depth_ > max_depth_) {
      return Error("expression nested deeper than " + std::to_string(max_depth_) + " levels");
    }
    return ok_status();
  }

  Result<double> number() {
    const std::size_t start = pos_;
    std::size_t digits = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_, ++digits;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_, ++digits;
    }
    if (digits == 0) {
      // A lone "." has no digits; going back makes the error point at the "." itself.
      pos_ = start;
      return unexpected();
    }
    // An exponent only when digits follow; "2e" is a number followed by a name.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      // p looks ahead while pos_ stays on the 'e', so "2e+" ends the number after the 2.
      std::size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p < text_.size() && is_digit(text_[p])) {
        pos_ = p;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
      }
    }
    double v = 0;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    const auto [end, ec] = std::from_chars(first, last, v);
    // from_chars leaves v unchanged when the value is out of range, so strtod supplies the result
    // instead.
    if (ec == std::errc::result_out_of_range) {
      // Too large: infinity, which the caller rejects; too small: zero.
      return std::strtod(std::string(first, last).c_str(), nullptr);
    }
    if (ec != std::errc() || end != last) return Error("malformed number at offset " + std::to_string(start));
    return v;
  }

  Result<double> name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    const std::string_view id = text_.substr(start, pos_ - start);
    const auto arity = function_arity(id);
    if (!eat('(')) {
      // The two constants may also be written without parentheses.
      if (id == "pi" || id == "e") return apply_function(id, {});
      return Error("unknown name '" + std::string(id) + "'");
    }
    if (!arity) return Error("unknown function '" + std::string(id) + "'");
    VEMRA_TRY(enter());
    std::vector<double> args;
    // The empty list is handled apart because expr() would reject the ')'. After a comma an
    // argument is required, so "max(1,)" fails.
    if (!eat(')')) {
      for (;;) {
        auto v = expr();
        if (!v) return v;
        args.push_back(*v);
        if (eat(')')) break;
        if (!eat(',')) return unexpected();
      }
    }
    --depth_;
    // "sin()" stops here, before apply_function would read a[0] of an empty vector.
    if (args.size() < arity->min || args.size() > arity->max) {
      return Error("wrong number of arguments for '" + std::string(id) + "'");
    }
    return apply_function(id, args);
  }

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

Result<double> evaluate_expression(std::string_view text, const ExpressionLimits& limits) {
  if (text.size() > limits.max_length) {
    return Error("expression longer than " + std::to_string(limits.max_length) + " bytes");
  }
  return Parser(text, limits.max_depth).parse_all();
}

std::string format_calculator_number(double value) {
  if (value == 0) return "0";
  // Whole doubles of this size fit std::int64_t exactly, so the cast loses nothing.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e-07", then written out.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return {};
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  // For 12.5 the text is "1.25e+01": mantissa "1.25", exponent 1.
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The point sits after digit number exponent+1.
  const int point = exponent + 1;
  // 0.00012 is "1.2e-04": point is -3, so three zeros go between "0." and "12".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1e21 has the single digit "1" and point 22, so 21 zeros follow.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // 12.5 has digits "125" and point 2, which splits them into "12" and "5".
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace vemra::dynamic
