// A search source for engine tests: fixed rows, the sessions it owns, the settings it answers
// with, and what it was asked.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/search_provider.h"

namespace vemra::test {

class ListProvider : public engine::SessionProvider {
 public:
  std::vector<SearchResult> rows;  // every search's answer
  SearchEngineSettings settings;   // in the root and in the sessions it owns
  std::string owned_session;       // the id of the sessions it owns; empty: none
  bool throw_on_search = false;
  std::vector<std::string>* texts = nullptr;    // the texts it was asked, when set
  std::map<std::string, std::string> prefixes;  // entry_engine_prefix by result id

  std::vector<SearchResult> search(std::string_view text) override {
    if (texts) texts->emplace_back(text);
    if (throw_on_search) throw std::runtime_error("broken source");
    return rows;
  }
  SearchEngineSettings root_settings() override { return settings; }
  bool owns_search_engine(const SearchEngineSession& s) override { return !owned_session.empty() && s.id == owned_session; }
  std::optional<std::string> entry_engine_prefix(std::string_view id) override {
    auto it = prefixes.find(std::string(id));
    if (it == prefixes.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace vemra::test
