// Search sources for tests. ListProvider: fixed rows, the sessions it owns, the settings it
// answers with, and what it was asked. PagedBooksProvider: a session whose results come in pages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// A result of that kind with the book icon, which may be made a favourite.
inline SearchResult fixture_result(std::string id, std::string title, ResultCategory category) {
  SearchResult r;
  r.id = std::move(id);
  r.title = std::move(title);
  r.category = category;
  r.icon = IconSpec::named("book");
  r.allow_favorite = true;
  return r;
}

// A gate the page load waits at while the test holds it shut.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = true;
  void close() {
    std::lock_guard lock(mutex);
    open = false;
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
};

// What the paged source answers, and what it was asked.
struct PagedBooksState {
  std::vector<SearchResult> root;
  std::size_t session_size = 40;
  // When set, the session answers these instead of its numbered books.
  std::vector<SearchResult> session;
  std::function<std::vector<SearchResult>(std::size_t offset)> page;
  std::atomic<int> page_calls{0};
  std::atomic<std::size_t> last_offset{0};
  Gate gate;
};

inline SearchResult book(std::size_t i) {
  return fixture_result("book-" + std::to_string(i), "Book " + std::to_string(i), ResultCategory::Document);
}

// Root results as set, and a "b " session ("books") that answers numbered books, or the rows
// set, and pages of twenty from an offset (or as `page` says) once the gate lets it.
class PagedBooksProvider final : public engine::PagedSessionProvider {
 public:
  explicit PagedBooksProvider(std::shared_ptr<PagedBooksState> s) : s_(std::move(s)) {}
  std::vector<SearchResult> search(std::string_view) override { return s_->root; }
  std::optional<SearchEngineSession> match_search_engine(std::string_view text) override {
    if (!text.starts_with("b ")) return std::nullopt;
    return SearchEngineSession{"books", "Books", "", "b ", std::string(text.substr(2)), SessionMode::Search, {}};
  }
  bool owns_search_engine(const SearchEngineSession& session) override { return session.id == "books"; }
  SearchEngineSettings engine_settings(const SearchEngineSession&) override {
    SearchEngineSettings settings;
    settings.matching_policy = MatchingPolicy::ProviderOwned;
    return settings;
  }
  std::vector<SearchResult> search_engine(const engine::QueryContext&) override {
    if (!s_->session.empty()) return s_->session;
    std::vector<SearchResult> out;
    for (std::size_t i = 0; i < s_->session_size; ++i) out.push_back(book(i));
    return out;
  }
  std::vector<SearchResult> search_engine_page(const engine::QueryContext&, std::size_t offset) override {
    s_->gate.pass();
    s_->last_offset = offset;
    ++s_->page_calls;
    if (s_->page) return s_->page(offset);
    std::vector<SearchResult> out;
    for (std::size_t i = offset; i < offset + 20; ++i) out.push_back(book(i));
    return out;
  }

 private:
  std::shared_ptr<PagedBooksState> s_;
};

}  // namespace vemra::test
