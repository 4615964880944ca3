/*
 * Turns a query into at most one result row holding its value. calculator_search trims the text,
 * lets looks_like_calculation turn away ordinary words and plain numbers cheaply, and only then
 * runs the evaluator. A failed parse is not reported: it just gives no row.
 */
#include "providers/dynamic/calculator_provider.h"

#include <cmath>

#include "providers/dynamic/calculator_expression_p.h"
#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::dynamic {
namespace {

constexpr std::string_view kOperatorChars = "%()*+-/^";

// A plain number is not a calculation, and neither is a text without digits.
bool looks_like_calculation(std::string_view q) {
  // Other characters are ignored here, so "c++11" passes and is turned down by the evaluator as an
  // unknown name.
  bool digit = false;
  bool op = false;
  for (char c : q) {
    if (c >= '0' && c <= '9') digit = true;
    else if (kOperatorChars.find(c) != std::string_view::npos) op = true;
  }
  return digit && op;
}

}  // namespace

SearchEngineSettings calculator_root_settings() {
  // The defaults but for one value.
  SearchEngineSettings s;
  s.ranking_bias = 40;
  return s;
}

std::vector<SearchResult> calculator_search(std::string_view language, std::string_view query) {
  const std::string_view q = trim_view(query);
  if (!looks_like_calculation(q) || q.size() > kCalculatorMaxQueryBytes) return {};
  const auto value = evaluate_expression(q, ExpressionLimits{kCalculatorMaxQueryBytes, kCalculatorMaxDepth});
  // "1/0" evaluates to infinity without an error; this test also keeps such values from the
  // formatter.
  if (!value || !std::isfinite(*value)) return {};

  SearchResult row;
  row.id = "calculator:" + std::string(q);
  row.identity = row.id;
  row.title = "= " + format_calculator_number(*value);
  row.aliases = {std::string(q)};
  row.location = translate_text(language, "", "Calculator");
  row.source = AppSource::custom("Calculator");
  row.sources = {row.source};
  row.icon = IconSpec::calculator();
  row.ranking_bias = 0;
  row.allow_favorite = true;
  row.visibility = ResultVisibility::Always;
  row.category = ResultCategory::Calculator;
  return {std::move(row)};
}

}  // namespace vemra::dynamic
