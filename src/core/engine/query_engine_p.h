// The engine's own state, seen only by the engine's sources.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "utils/guarded.h"
#include "core/engine/query_engine.h"

namespace vemra::engine {

// One provider behind its own lock (none for a concurrent one), with the abilities the engine
// found it has.
struct ProviderEntry {
  explicit ProviderEntry(std::unique_ptr<SearchProvider> owned)
      : sessions(dynamic_cast<SessionProvider*>(owned.get())),
        pages(dynamic_cast<PagedSessionProvider*>(owned.get())),
        shortcuts(dynamic_cast<ShortcutReceiver*>(owned.get())),
        concurrent(owned->concurrent()),
        unlocked(concurrent ? std::move(owned) : nullptr),
        provider(std::move(owned)) {}

  // Runs f(provider) under the provider's lock, or at once for a concurrent provider; false (f
  // not run) when the provider is poisoned (a call that threw).
  template <class F>
  bool with(F&& f) {
    if (!concurrent) return provider.with(f);
    if (poisoned.load(std::memory_order_acquire)) return false;
    try {
      f(unlocked);
    } catch (...) {
      poisoned.store(true, std::memory_order_release);
      return false;
    }
    return true;
  }
  // The same without waiting: false when another thread holds the lock.
  template <class F>
  bool try_with(F&& f) {
    return concurrent ? with(f) : provider.try_with(f);
  }

  // Point into the provider; used only through with() and try_with().
  SessionProvider* const sessions;
  PagedSessionProvider* const pages;
  ShortcutReceiver* const shortcuts;
  const bool concurrent;

 private:
  std::unique_ptr<SearchProvider> unlocked;  // a concurrent provider
  std::atomic<bool> poisoned{false};
  Guarded<std::unique_ptr<SearchProvider>> provider;  // any other
};

using OrderMap = std::unordered_map<std::string, std::size_t>;

// The contexts of the searches running now, so that a change of what they depend on can
// invalidate them.
class RunningQueries {
 public:
  class Entry {
   public:
    Entry(RunningQueries& owner, const QueryContext& context);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    RunningQueries& owner_;
    const QueryContext* context_;
  };
  void invalidate_all();

 private:
  std::mutex lock_;
  std::vector<const QueryContext*> running_;
};

struct EngineState {
  std::function<void(const std::string&)> set_plugin_locale;
  std::vector<std::unique_ptr<ProviderEntry>> providers;
  std::shared_ptr<AppIndexHolder> app_index = std::make_shared<AppIndexHolder>();
  SharedCounter results_changed;
  SharedFileSearchState file_search_state;
  Guarded<SharedSearchResults> displayed_results{std::make_shared<const std::vector<SearchResult>>()};
  Guarded<OrderMap> category_order;
  Guarded<OrderMap> plugin_order;
  std::shared_ptr<UsageHistory> history;
  std::shared_ptr<LaunchEntryRules> launch_entry_rules;
  RunningQueries running;
  std::atomic<bool> separate_launch_entries{false};
  std::atomic<bool> show_advanced_launch_entries{false};
  std::atomic<bool> fuzzy_search{true};
};

// Runs f on the first provider that owns the session, under its lock; false when none does.
bool with_session_owner(EngineState& engine, const SearchEngineSession& session,
                        const std::function<void(SessionProvider&)>& f);
std::size_t engine_history_limit(EngineState& engine, const SearchEngineSession& session);
SearchEngineSettings session_engine_settings(EngineState& engine, const std::optional<SearchEngineSession>& session);
std::optional<std::string> entry_prefix_for_result(EngineState& engine, std::string_view result_id);
bool is_demoted_engine_entry(EngineState& engine, const SearchResult& result);
std::size_t indexed_record_count(EngineState& engine);

}  // namespace vemra::engine
