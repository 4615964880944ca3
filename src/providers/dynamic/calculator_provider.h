// The calculator: a query that looks like arithmetic gets one row with its value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/engine/search_provider.h"

namespace vemra::dynamic {

// Longest query handed to the evaluator, and its nesting bound.
inline constexpr std::size_t kCalculatorMaxQueryBytes = 4096;
inline constexpr std::size_t kCalculatorMaxDepth = 32;

// Ranked above the other sources' rows when the value row matches.
SearchEngineSettings calculator_root_settings();

// Zero or one row for the query; `language` translates the row's location.
std::vector<SearchResult> calculator_search(std::string_view language, std::string_view query);

class CalculatorProvider : public engine::SearchProvider {
 public:
  explicit CalculatorProvider(std::string language = "system") : language_(std::move(language)) {}

  SearchEngineSettings root_settings() override { return calculator_root_settings(); }
  std::vector<SearchResult> search(std::string_view text) override { return calculator_search(language_, text); }
  void set_language(const std::string& language) override { language_ = language; }

 private:
  std::string language_;
};

}  // namespace vemra::dynamic
