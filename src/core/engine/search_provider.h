// The interface every source of results answers, and the record of one answer.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/query_context.h"
#include "core/model/detail.h"
#include "core/model/engine_values.h"
#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "core/model/search_result.h"
#include "utils/result.h"
#include "utils/shared_mutex.h"

namespace vemra {
struct ShortcutConfig;
struct ShortcutKeywords;
}  // namespace vemra

namespace vemra::engine {

struct PreparedRecord;
struct PublishedIndex;

using SharedCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// The configured file-search back end, by the name the configuration stores.
enum class FileSearchBackend : std::uint8_t { Auto, Everything, WindowsIndex };

inline constexpr std::array<std::string_view, 3> kFileSearchBackendNames = {"auto", "everything", "windows-index"};

// The exact texts "everything" and "windows-index" name their back ends; anything else is Auto.
inline FileSearchBackend file_search_backend_from_name(std::string_view name) {
  if (name == kFileSearchBackendNames[2]) return FileSearchBackend::WindowsIndex;
  if (name == kFileSearchBackendNames[1]) return FileSearchBackend::Everything;
  return FileSearchBackend::Auto;
}

inline std::string_view file_search_backend_name(FileSearchBackend backend) {
  return kFileSearchBackendNames[static_cast<std::size_t>(backend)];
}

// File-search settings shared by the engine and the file-search provider. Only the keyword
// needs the lock; backend and enabled are single atomic bytes.
struct FileSearchState {
  SharedMutex keyword_lock;
  std::string keyword = "e";
  std::atomic<FileSearchBackend> backend{FileSearchBackend::Auto};
  std::atomic<bool> enabled{true};
};
using SharedFileSearchState = std::shared_ptr<FileSearchState>;

inline SearchEngineSettings default_engine_settings() { return SearchEngineSettings{}; }

// One answer of a root query with the settings of the provider (or plugin) that gave it.
// Records are shared with their source, never copied per keystroke: `result` points into a
// record that the answer's keep-alive handles own, and `settings` to one record per provider
// (or plugin) that they own too, so that a candidate is three pointers. `prepared`, when set,
// holds the record's normalised texts and lives as long as the record.
struct ProviderResult {
  const SearchResult* result = nullptr;
  const SearchEngineSettings* settings = nullptr;
  const PreparedRecord* prepared = nullptr;
};

// A candidate list kept by each thread between its searches. A keystroke over a large index
// lists up to a million candidates, and a fresh list of that size costs its page faults every
// time; the search gives its list back when done and the next one starts from it.
std::vector<ProviderResult> take_candidate_list();
void give_back_candidate_list(std::vector<ProviderResult>&& list);

// Every record of one group of a published index, answered as a whole: the candidates are the
// index's records at [first, last) (the group's positions, ascending), in that order, each with
// `settings`. A keystroke over a large index then lists no candidate one by one.
struct IndexBlock {
  const PublishedIndex* index = nullptr;  // kept alive by the answer
  std::uint8_t group = 0;                 // PublishedIndex::group_members
  const std::uint32_t* first = nullptr;
  const std::uint32_t* last = nullptr;
  const SearchEngineSettings* settings = nullptr;
  std::size_t at = 0;  // the block's candidates come right before items[at]
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

// The answers of one provider and what keeps their records and settings alive, without a
// reference count per record. The candidates are `items` with each block's records inserted at
// its place, blocks in the order of their places.
struct ProviderAnswer {
  std::vector<ProviderResult> items;
  std::vector<IndexBlock> blocks;
  std::vector<std::shared_ptr<const void>> keep_alive;

  std::size_t size() const {
    std::size_t n = items.size();
    for (const auto& b : blocks) n += b.size();
    return n;
  }

  // Settings kept alive by this answer, for the items that refer to them.
  const SearchEngineSettings* keep_settings(const SearchEngineSettings& settings) {
    auto owned = std::make_shared<const SearchEngineSettings>(settings);
    const SearchEngineSettings* p = owned.get();
    keep_alive.push_back(std::move(owned));
    return p;
  }
  void add(SearchResult result, const SearchEngineSettings* settings) {
    auto owned = std::make_shared<const SearchResult>(std::move(result));
    items.push_back({owned.get(), settings, nullptr});
    keep_alive.push_back(std::move(owned));
  }
  void add(SearchResult result, const SearchEngineSettings& settings) { add(std::move(result), keep_settings(settings)); }
  void append(ProviderAnswer&& other) {
    for (IndexBlock b : other.blocks) {
      b.at += items.size();
      blocks.push_back(b);
    }
    if (items.empty()) {
      items = std::move(other.items);
    } else {
      items.insert(items.end(), other.items.begin(), other.items.end());
    }
    for (auto& k : other.keep_alive) keep_alive.push_back(std::move(k));
  }
};

// A source of results. The engine owns each provider behind its own lock and calls it from
// worker threads, never twice at a time; a run may be abandoned, so long work checks the
// context's is_valid() before each costly step.
class SearchProvider {
 public:
  virtual ~SearchProvider() = default;

  // True for a provider that is safe to call from several threads at once: the engine then
  // calls it without its lock, so that one slow answer holds no other caller.
  virtual bool concurrent() const { return false; }

  // How the engine treats this provider's answers; the default record unless overridden.
  virtual SearchEngineSettings root_settings() { return default_engine_settings(); }
  // The provider's rows for a text; every provider answers.
  virtual std::vector<SearchResult> search(std::string_view text) = 0;
  // A root query's answers: search(context's text), each paired with root_settings().
  virtual ProviderAnswer search_scored(const QueryContext& context);
  // The configured language setting text ("system", "en", ...); ignored by default.
  virtual void set_language(const std::string& /*language*/) {}
};

// A provider that also owns search-engine sessions (entered by a keyword or prefix). The
// context of the session calls holds the session and the text typed inside it.
class SessionProvider : public SearchProvider {
 public:
  // The session whose prefix starts the raw text; none by default.
  virtual std::optional<SearchEngineSession> match_search_engine(std::string_view /*raw_text*/) { return std::nullopt; }
  virtual bool owns_search_engine(const SearchEngineSession& session) = 0;
  virtual SearchEngineSettings engine_settings(const SearchEngineSession& /*session*/) { return root_settings(); }
  // The delay before a query typed inside the session runs.
  virtual std::chrono::milliseconds debounce(const SearchEngineSession& /*session*/) {
    return std::chrono::milliseconds(kDefaultSearchDebounceMs);
  }
  // The session's rows; search(text) by default.
  virtual std::vector<SearchResult> search_engine(const QueryContext& context) { return search(context.text()); }
  virtual std::vector<SearchResult> history_results(const SearchEngineSession& /*session*/,
                                                    const std::vector<EngineSearchRecord>& /*history*/) {
    return {};
  }
  // search_engine; for a blank text with a history, the history rows after them.
  virtual std::vector<SearchResult> search_engine_with_history(const QueryContext& context,
                                                               const std::vector<EngineSearchRecord>& history);
  // The row shown when a query gave none (a root query passes an empty session).
  virtual std::optional<SearchResult> empty_state_row(const SearchEngineSession& /*session*/,
                                                      std::string_view /*text*/) {
    return std::nullopt;
  }
  // For an engine-entry row's id, the text that enters its session.
  virtual std::optional<std::string> entry_engine_prefix(std::string_view /*result_id*/) { return std::nullopt; }
  // The row that stands for the active session.
  virtual std::optional<SearchResult> engine_entry(const SearchEngineSession& /*session*/) { return std::nullopt; }
};

// A session owner that can give further pages of a session's answer.
class PagedSessionProvider : public SessionProvider {
 public:
  // The rows after the first `offset` ones.
  virtual std::vector<SearchResult> search_engine_page(const QueryContext& context, std::size_t offset) = 0;
};

// A provider that serves the configured web and command shortcuts.
class ShortcutReceiver {
 public:
  virtual ~ShortcutReceiver() = default;
  // Replaces the shortcuts and keywords after a configuration change.
  virtual void set_shortcuts(const std::vector<ShortcutConfig>& shortcuts, const ShortcutKeywords& keywords) = 0;
};

// Builds detail views that are not stored in a result (the plugin host implements it).
class DetailProvider {
 public:
  virtual ~DetailProvider() = default;
  virtual bool owns_result_detail(const SearchResult& result) = 0;
  virtual std::optional<DetailView> immediate_detail(const SearchResult& result, const std::string& language) = 0;
  virtual Result<DetailView> load_plugin_detail(const SearchResult& result, const std::string& language) = 0;
  virtual DetailView plugin_detail_fallback(const SearchResult& result, const std::string& language) = 0;
};

// A plugin's debounce: its own setting, never longer than two seconds.
std::chrono::milliseconds capped_plugin_debounce(const SearchEngineSettings& settings);

}  // namespace vemra::engine
