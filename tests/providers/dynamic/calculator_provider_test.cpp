/*
 * Checks the provider that turns a typed calculation into a single result row. A query is trimmed,
 * must look like a calculation, is evaluated and formatted, and gives no row if any of these steps
 * rejects it. The tests compare complete rows, then the boundary between answered and ignored
 * queries, the translated location, and the settings that place the row among other results.
 */
#include "providers/dynamic/calculator_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vemra::dynamic {
namespace {

// Rows are compared as a whole, so a field not set here must keep its default in the provider's
// row too. The query goes into id and alias as typed apart from its outer blanks.
SearchResult expected_row(const std::string& q, const std::string& n, const std::string& location) {
  SearchResult row;
  row.id = "calculator:" + q;
  row.identity = row.id;
  row.title = "= " + n;
  row.aliases = {q};
  row.location = location;
  row.source = AppSource::custom("Calculator");
  row.sources = {AppSource::custom("Calculator")};
  row.icon = IconSpec::calculator();
  row.ranking_bias = 0;
  row.allow_favorite = true;
  row.visibility = ResultVisibility::Always;
  row.category = ResultCategory::Calculator;
  return row;
}

TEST(CalculatorProvider, AnswersAnExpressionWithOneValueRow) {
  std::unique_ptr<engine::SearchProvider> provider = std::make_unique<CalculatorProvider>("en");
  const auto rows = provider->search("2+2");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], expected_row("2+2", "4", "Calculator"));

  // Outer blanks go, inner blanks stay in id and alias.
  const auto spaced = provider->search("  2 + 2 \t");
  ASSERT_EQ(spaced.size(), 1u);
  EXPECT_EQ(spaced[0], expected_row("2 + 2", "4", "Calculator"));
}

TEST(CalculatorProvider, AnswersOnlyTextsThatLookLikeCalculations) {
  struct Case {
    std::string query;
    const char* title;  // nullptr: no row
  };
  // The sum grows by two characters from one, so it passes 4096 and ends at 4097, one over the
  // limit. The first 4095 characters, used further down, end after a complete "+0" and therefore
  // still evaluate to 1.
  std::string long_sum = "1";
  while (long_sum.size() < 4096) long_sum += "+0";
  ASSERT_EQ(long_sum.size(), 4097u);
  // A digit alone is not enough: "42" gets no row, while "(42)" and "-5" do. Names without a digit
  // are ignored even if they would evaluate, as in pi*e. Errors and non-finite results produce no
  // row instead of a message.
  const Case cases[] = {
      {"42", nullptr},           // a plain number
      {"abc+def", nullptr},      // no digit
      {"pi*e", nullptr},         // no digit either
      {"(42)", "= 42"},
      {"-5", "= -5"},
      {"2*pi()", "= 6.283185307179586"},
      {"1/3", "= 0.3333333333333333"},
      {"0.1+0.2", "= 0.30000000000000004"},
      {"-0*1", "= 0"},
      {"1/0", nullptr},
      {"0/0", nullptr},
      {"10^15", "= 1000000000000000"},
      {"10^14+0.5", "= 100000000000000.5"},
      {"2+", nullptr},           // parse error
      {"hello (world) 2", nullptr},
      {"2^2000", nullptr},       // infinite
      {"(((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))", nullptr},  // 33 deep
      {long_sum, nullptr},
      {long_sum.substr(0, 4095), "= 1"},
  };
  CalculatorProvider provider("en");
  for (const auto& c : cases) {
    const auto rows = provider.search(c.query);
    // A null title marks a query that must stay unanswered. The row count is asserted in the other
    // branch because the title check indexes the first row.
    if (c.title == nullptr) {
      EXPECT_TRUE(rows.empty()) << c.query;
    } else {
      ASSERT_EQ(rows.size(), 1u) << c.query;
      EXPECT_EQ(rows[0].title, c.title) << c.query;
    }
  }
}

TEST(CalculatorProvider, LocationFollowsTheInterfaceLanguage) {
  CalculatorProvider provider("zh-CN");
  EXPECT_EQ(provider.search("1+1").at(0).location, "计算器");
  // The same provider answers both queries, so the location must be chosen at search time and not
  // kept from construction.
  provider.set_language("en");
  EXPECT_EQ(provider.search("1+1").at(0).location, "Calculator");
}

TEST(CalculatorProvider, RanksAboveOthersAndOpensNoSession) {
  std::unique_ptr<engine::SearchProvider> provider = std::make_unique<CalculatorProvider>();
  // The settings are compared as a whole, so changing any one of them in the provider has to be
  // matched here.
  SearchEngineSettings expected;
  expected.history_limit = 0;
  expected.search_debounce_ms = 30;
  expected.ranking_bias = 40;
  expected.participates_in_root = true;
  expected.respect_global_fuzzy_search = true;
  expected.matching_policy = MatchingPolicy::Central;
  EXPECT_EQ(provider->root_settings(), expected);
  // It owns no sessions at all, so the engine never asks it for one.
  EXPECT_EQ(dynamic_cast<engine::SessionProvider*>(provider.get()), nullptr);

  // Goes through the scored entry point of the base class, to show that the row also survives that
  // path and not just a plain search.
  const auto answer = provider->search_scored(engine::QueryContext("3*3"));
  ASSERT_EQ(answer.items.size(), 1u);
  EXPECT_EQ(answer.items[0].result->title, "= 9");
}

}  // namespace
}  // namespace vemra::dynamic
