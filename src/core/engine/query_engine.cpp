/*
 * Keeps the search providers in one ordered list and answers the engine's questions outside the
 * keystroke search itself: who owns a session, which record has an id, which settings apply. Most
 * questions walk that list and take the first provider that answers, so the order in which the
 * constructor adds providers decides ties. The application index is an immutable snapshot behind a
 * locked holder; publishing builds a new one and swaps the pointer, while readers keep the
 * snapshot they copied. Work for a query registers its context in the running list, so that a
 * change of settings can invalidate it from another thread.
 */
#include "core/engine/query_engine.h"

#include <algorithm>

#include "core/engine/query_engine_p.h"
#include "core/engine/query_text.h"

namespace vemra::engine {

// Stores the context's address, not a copy, so the context must stay in place and outlive this
// entry.
RunningQueries::Entry::Entry(RunningQueries& owner, const QueryContext& context) : owner_(owner), context_(&context) {
  std::lock_guard lock(owner_.lock_);
  owner_.running_.push_back(context_);
}

// Removes one occurrence of the pointer. If the same context was registered twice, the equal
// pointers are interchangeable and the other registration stays.
RunningQueries::Entry::~Entry() {
  std::lock_guard lock(owner_.lock_);
  auto& running = owner_.running_;
  running.erase(std::find(running.begin(), running.end(), context_));
}

// Holding the lock throughout keeps the listed contexts alive, since an entry must take the same
// lock to leave the list. Contexts are only flagged here; each leaves the list when its own entry
// is destroyed.
void RunningQueries::invalidate_all() {
  std::lock_guard lock(lock_);
  for (const QueryContext* context : running_) context->invalidate();
}

namespace {

// A part that was not supplied arrives as null and takes no place in the list.
void add_provider(EngineState& engine, std::unique_ptr<SearchProvider> provider) {
  if (!provider) return;
  engine.providers.push_back(std::make_unique<ProviderEntry>(std::move(provider)));
}

// Visits the providers in list order, each under its own lock (none for a concurrent one;
// poisoned ones passed over), until f answers.
template <class T, class F>
std::optional<T> first_answer(EngineState& engine, F&& f) {
  for (auto& entry : engine.providers) {
    // Fresh for each provider: if the entry is passed over, the lambda does not run, the answer
    // stays empty and the walk goes on.
    std::optional<T> answer;
    entry->with([&](std::unique_ptr<SearchProvider>& p) { answer = f(*entry, *p); });
    if (answer) return answer;
  }
  return std::nullopt;
}

}  // namespace

QueryEngine::QueryEngine(std::vector<SearchResult> initial_index, QueryEngineParts parts)
    : state_(std::make_unique<EngineState>()) {
  EngineState& e = *state_;
  e.results_changed = parts.results_changed ? std::move(parts.results_changed)
                                            : std::make_shared<std::atomic<std::uint64_t>>(0);
  e.file_search_state = parts.file_search_state ? std::move(parts.file_search_state)
                                                : std::make_shared<FileSearchState>();
  // An empty index goes into the holder before the two index providers are given it, so they start
  // with a snapshot rather than a null pointer.
  e.app_index->with([](SharedPublishedIndex& held) { held = build_published_index(nullptr); });
  // Both providers share one holder, so a single publication updates the two together; the flag
  // tells them apart. The catalogue is passed without a move because the second one needs it too.
  add_provider(e, std::make_unique<AppIndexProvider>(e.app_index, false, parts.catalogue));
  add_provider(e, std::make_unique<AppIndexProvider>(e.app_index, true, parts.catalogue));
  add_provider(e, std::move(parts.plugins));
  // Must be read before the next line, since the moved-from pointer is null afterwards.
  const bool has_bookmarks = parts.bookmarks != nullptr;
  add_provider(e, std::move(parts.bookmarks));
  if (has_bookmarks && parts.refresh_bookmarks_if_stale) parts.refresh_bookmarks_if_stale(e.results_changed);
  add_provider(e, std::move(parts.calculator));
  add_provider(e, std::move(parts.file_search));
  add_provider(e, std::move(parts.shortcuts));
  add_provider(e, std::move(parts.open_windows));
  e.set_plugin_locale = std::move(parts.set_plugin_locale);
  e.history = parts.history ? std::move(parts.history) : std::make_shared<NoUsageHistory>();
  e.launch_entry_rules = std::move(parts.launch_entry_rules);
  // The initial records replace the empty index by the same path as later publications.
  publish_app_index(std::make_shared<const std::vector<SearchResult>>(std::move(initial_index)));
}

// Defined here because deleting the state needs the complete EngineState type.
QueryEngine::~QueryEngine() = default;

std::unique_ptr<QueryEngine> create_query_engine(std::vector<SearchResult> initial_index, QueryEngineParts parts) {
  return std::make_unique<QueryEngine>(std::move(initial_index), std::move(parts));
}

// Returns the keyword without its outer white space, or "e" when nothing remains or white space is
// left inside: "  f " gives "f", while "" and "a b" both give "e". Text is decoded as UTF-8, so
// white space of several bytes counts too, while the offsets stay in bytes.
std::string normalize_file_search_keyword(std::string_view keyword) {
  std::size_t begin = 0;
  std::size_t end = keyword.size();
  // Trim white space at both ends, then refuse any inside.
  std::vector<std::pair<std::size_t, bool>> chars;  // start offset, is white space
  std::size_t pos = 0;
  while (pos < keyword.size()) {
    // Saved first because decode_utf8 moves pos on to the next character.
    std::size_t at = pos;
    chars.emplace_back(at, is_white_space(decode_utf8(keyword, pos)));
  }
  std::size_t first = 0;
  while (first < chars.size() && chars[first].second) ++first;
  std::size_t last = chars.size();
  while (last > first && chars[last - 1].second) --last;
  if (first == last) return "e";
  for (std::size_t i = first; i < last; ++i) {
    if (chars[i].second) return "e";
  }
  begin = chars[first].first;
  // The end is where the first trailing blank starts, so a last character of several bytes is kept
  // whole. For " é " the characters start at bytes 0, 1 and 3: begin is 1, end is 3, and both
  // bytes of the é are returned.
  end = last < chars.size() ? chars[last].first : keyword.size();
  return std::string(keyword.substr(begin, end - begin));
}

// Returns without waiting for the runs to stop; they give up at their next is_valid() check.
void QueryEngine::cancel_running_searches() { state_->running.invalidate_all(); }

std::vector<SearchResult> QueryEngine::search_engine_page(const QueryContext& context, std::size_t offset) {
  EngineState& engine = *state_;
  // Registered before the validity check, so an invalidation from here on reaches this run.
  RunningQueries::Entry running(engine.running, context);
  std::vector<SearchResult> page;
  if (!context.session() || !context.is_valid()) return page;
  for (auto& entry : engine.providers) {
    // Ownership ends the walk even when the owner has no pages; the answer is then an empty page,
    // and later providers are not asked.
    bool owned = false;
    entry->with([&](std::unique_ptr<SearchProvider>&) {
      if (!entry->sessions || !entry->sessions->owns_search_engine(*context.session())) return;
      owned = true;
      if (entry->pages) page = entry->pages->search_engine_page(context, offset);
    });
    if (owned) break;
  }
  return page;
}

void QueryEngine::set_file_search_settings(std::string_view backend, bool enabled, std::string_view keyword) {
  EngineState& engine = *state_;
  // Running file searches were started under the old settings.
  engine.running.invalidate_all();
  engine.file_search_state->backend = file_search_backend_from_name(backend);
  engine.file_search_state->enabled = enabled;
  // The keyword is a string, so it is replaced under the exclusive lock to keep a reader holding
  // that lock from seeing it half written.
  std::unique_lock lock(engine.file_search_state->keyword_lock);
  engine.file_search_state->keyword = normalize_file_search_keyword(keyword);
}

void QueryEngine::set_priority_orders(const std::vector<std::string>& categories,
                                      const std::vector<std::string>& plugins) {
  // A name's rank is its position in the list. For a name listed twice the later position wins:
  // {"a", "b", "a"} gives a = 2 and b = 1.
  auto build = [](const std::vector<std::string>& list) {
    OrderMap map;
    for (std::size_t i = 0; i < list.size(); ++i) map[list[i]] = i;
    return map;
  };
  state_->category_order.with([&](OrderMap& m) { m = build(categories); });
  state_->plugin_order.with([&](OrderMap& m) { m = build(plugins); });
}

void QueryEngine::set_engine_language(const std::string& language) {
  EngineState& engine = *state_;
  if (engine.set_plugin_locale) engine.set_plugin_locale(language);
  for (auto& entry : engine.providers) {
    entry->with([&](std::unique_ptr<SearchProvider>& p) { p->set_language(std::string(language)); });
  }
}

void QueryEngine::set_shortcuts(const std::vector<ShortcutConfig>& shortcuts, const ShortcutKeywords& keywords) {
  for (auto& entry : state_->providers) {
    // Only entries that offer the shortcut interface are locked.
    if (!entry->shortcuts) continue;
    entry->with([&](std::unique_ptr<SearchProvider>&) { entry->shortcuts->set_shortcuts(shortcuts, keywords); });
  }
}

// The first provider in list order that recognises the text wins. If try_with does not run the
// lambda, the session stays empty and the next provider is tried.
std::optional<SearchEngineSession> QueryEngine::recognize_search_engine(std::string_view text) {
  for (auto& entry : state_->providers) {
    if (!entry->sessions) continue;
    std::optional<SearchEngineSession> session;
    entry->try_with([&](std::unique_ptr<SearchProvider>&) { session = entry->sessions->match_search_engine(text); });
    if (session) return session;
  }
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> QueryEngine::session_debounce(const SearchEngineSession& session) {
  for (auto& entry : state_->providers) {
    if (!entry->sessions) continue;
    std::optional<std::chrono::milliseconds> found;
    entry->try_with([&](std::unique_ptr<SearchProvider>&) {
      if (entry->sessions->owns_search_engine(session)) found = entry->sessions->debounce(session);
    });
    if (found) return found;
  }
  return std::nullopt;
}

// Without a session, the providers that know sessions are asked in turn with a default one until a
// row comes back. With a session, only a provider that owns it is asked for a row.
std::optional<SearchResult> QueryEngine::empty_state_row(const std::optional<SearchEngineSession>& session,
                                                         std::string_view text) {
  return first_answer<SearchResult>(*state_, [&](ProviderEntry& entry, SearchProvider&) -> std::optional<SearchResult> {
    if (!entry.sessions) return std::nullopt;
    if (!session) return entry.sessions->empty_state_row(SearchEngineSession{}, text);
    if (!entry.sessions->owns_search_engine(*session)) return std::nullopt;
    return entry.sessions->empty_state_row(*session, text);
  });
}

std::optional<SearchResult> QueryEngine::engine_entry(const SearchEngineSession& session) {
  return first_answer<SearchResult>(*state_, [&](ProviderEntry& entry, SearchProvider&) -> std::optional<SearchResult> {
    if (!entry.sessions || !entry.sessions->owns_search_engine(session)) return std::nullopt;
    return entry.sessions->engine_entry(session);
  });
}

// Looks through the displayed results first, so for an id found in both places the row on screen
// wins over the indexed record. Both scans are linear, and the two locks are taken one after the
// other, not nested.
std::optional<SearchResult> QueryEngine::find_indexed_result(std::string_view id) {
  EngineState& engine = *state_;
  std::optional<SearchResult> found;
  engine.displayed_results.with([&](SharedSearchResults& shown) {
    if (!shown) return;
    for (const auto& r : *shown) {
      if (r.id == id) {
        // Copied while the lock is held, because the displayed list may be swapped out and
        // released right after.
        found = r;
        return;
      }
    }
  });
  if (found) return found;
  engine.app_index->with([&](SharedPublishedIndex& index) {
    if (!index) return;
    const RecordStore& records = *index->store;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records.id(i) == id) {
        // The id is compared in the compact store, so only the matching record is made whole.
        found = records.record(i);
        return;
      }
    }
  });
  return found;
}

void QueryEngine::publish_prepared_index(SharedPublishedIndex index) {
  // A poisoned holder keeps its old snapshot.
  state_->app_index->with([&](SharedPublishedIndex& held) { held.swap(index); });
  // The old snapshot is released here, outside the lock, when no search holds it any more.
}

// The index is built before the holder is locked, so searches go on with the old snapshot
// meanwhile and the lock covers just a pointer swap.
void QueryEngine::publish_app_index(SharedRecordStore store) {
  publish_prepared_index(build_published_index(std::move(store)));
}

// A null snapshot publishes an empty index, which drops the earlier records.
void QueryEngine::publish_app_index(SharedSearchResults snapshot) {
  publish_prepared_index(build_published_index(snapshot ? *snapshot : std::vector<SearchResult>{}));
}

// The caller's copy keeps the snapshot alive, so it can be read without the lock even after a
// newer one is published.
SharedPublishedIndex QueryEngine::published_index() {
  SharedPublishedIndex index;
  state_->app_index->with([&](SharedPublishedIndex& held) { index = held; });
  return index;
}

std::size_t indexed_record_count(EngineState& engine) {
  std::size_t n = 0;
  engine.app_index->with([&](SharedPublishedIndex& index) { n = index ? index->size() : 0; });
  return n;
}

// The engine:: qualifier is needed here and in the forwarders below: inside the class the member
// of the same name hides the free function.
std::size_t QueryEngine::indexed_record_count() { return engine::indexed_record_count(*state_); }

void QueryEngine::set_displayed_results(SharedSearchResults results) {
  // After the swap the parameter holds the old list, which is let go on return, outside the lock.
  state_->displayed_results.with([&](SharedSearchResults& shown) { shown.swap(results); });
}

std::uint64_t QueryEngine::results_changed() const { return state_->results_changed->load(); }

// Runs f under the lock of the first provider that owns the session and returns true; returns
// false, with f not called, when no owner is found.
bool with_session_owner(EngineState& engine, const SearchEngineSession& session,
                        const std::function<void(SessionProvider&)>& f) {
  for (auto& entry : engine.providers) {
    if (!entry->sessions) continue;
    bool owner = false;
    entry->with([&](std::unique_ptr<SearchProvider>&) {
      owner = entry->sessions->owns_search_engine(session);
      if (owner) f(*entry->sessions);
    });
    if (owner) return true;
  }
  return false;
}

std::size_t engine_history_limit(EngineState& engine, const SearchEngineSession& session) {
  std::uint64_t limit = 0;
  with_session_owner(engine, session, [&](SessionProvider& p) { limit = p.engine_settings(session).history_limit; });
  // Capped before the cast, so a large 64-bit limit cannot wrap in a narrower size_t: 200 gives
  // 50, 20 stays 20, and a session without an owner gives 0.
  return static_cast<std::size_t>(std::min<std::uint64_t>(limit, 50));
}

std::size_t QueryEngine::engine_history_limit(const SearchEngineSession& session) {
  return engine::engine_history_limit(*state_, session);
}

// The defaults stand both when there is no session and when no provider owns it.
SearchEngineSettings session_engine_settings(EngineState& engine, const std::optional<SearchEngineSession>& session) {
  SearchEngineSettings settings = default_engine_settings();
  if (!session) return settings;
  with_session_owner(engine, *session, [&](SessionProvider& p) { settings = p.engine_settings(*session); });
  return settings;
}

SearchEngineSettings QueryEngine::session_engine_settings(const std::optional<SearchEngineSession>& session) {
  return engine::session_engine_settings(*state_, session);
}

std::optional<std::string> entry_prefix_for_result(EngineState& engine, std::string_view result_id) {
  return first_answer<std::string>(engine, [&](ProviderEntry& entry, SearchProvider&) -> std::optional<std::string> {
    if (!entry.sessions) return std::nullopt;
    return entry.sessions->entry_engine_prefix(result_id);
  });
}

std::optional<std::string> QueryEngine::entry_prefix_for_result(std::string_view result_id) {
  return engine::entry_prefix_for_result(*state_, result_id);
}

bool is_demoted_engine_entry(EngineState& engine, const SearchResult& result) {
  // The cheap test comes first, so a result with a bias of 0 or more is answered without locking
  // the providers.
  if (result.ranking_bias >= 0) return false;
  return entry_prefix_for_result(engine, result.id).has_value();
}

bool QueryEngine::is_demoted_engine_entry(const SearchResult& result) {
  return engine::is_demoted_engine_entry(*state_, result);
}

// These switches are single values read and set on their own; changing one does not invalidate
// running searches, unlike set_file_search_settings.
bool QueryEngine::fuzzy_search() const { return state_->fuzzy_search.load(); }
void QueryEngine::set_fuzzy_search(bool on) { state_->fuzzy_search = on; }
bool QueryEngine::separate_launch_entries() const { return state_->separate_launch_entries.load(); }
void QueryEngine::set_separate_launch_entries(bool on) { state_->separate_launch_entries = on; }
bool QueryEngine::show_advanced_launch_entries() const { return state_->show_advanced_launch_entries.load(); }
void QueryEngine::set_show_advanced_launch_entries(bool on) { state_->show_advanced_launch_entries = on; }

// Refers to the engine's own pointer, so copy it to keep the history beyond the engine's life. The
// constructor puts in NoUsageHistory when none was supplied.
const std::shared_ptr<UsageHistory>& QueryEngine::history() const { return state_->history; }
// Null when the engine was made without rules, since the constructor puts in no substitute; check
// before use.
const std::shared_ptr<LaunchEntryRules>& QueryEngine::launch_entry_rules() const { return state_->launch_entry_rules; }

}  // namespace vemra::engine
