#include "providers/dynamic/bookmarks_provider.h"

#include <atomic>
#include <utility>

#include "utils/text.h"
#include "utils/translation.h"
#include "utils/url/url.h"

namespace vemra::bookmarks {

namespace {

constexpr std::string_view kSourceName = "Bookmarks";
constexpr std::string_view kIconName = "bookmark";
constexpr std::string_view kEmDashSeparator = " \u2014 ";

std::string tr(const std::string& language, std::string_view text) { return translate_text(language, "", text); }

AppSource bookmarks_source() { return AppSource::custom(std::string(kSourceName)); }

// The host alone: the parser keeps user info and a non-default port with it.
std::string host_of(const ParsedUrl& url) {
  std::string_view host = url.host;
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (!host.empty() && host.front() == '[') {
    if (const auto close = host.find(']'); close != std::string_view::npos) host = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return std::string(host);
}

// The trimmed view starts inside the text, where its leading white space ends.
std::string_view without_leading_white_space(std::string_view text) {
  const std::string_view trimmed = trim_view(text);
  return trimmed.empty() ? std::string_view() : text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

void keep_if_not_blank(std::vector<std::string>& out, const std::string& text) {
  if (!is_blank(text)) out.push_back(text);
}

SearchResult bookmark_row(const BrowserBookmark& bookmark) {
  const auto parsed = parse_url(bookmark.url);
  std::optional<std::string> host;
  if (parsed && parsed->has_host) {
    std::string h = host_of(*parsed);
    if (!h.empty()) host = std::move(h);
  }
  SearchResult row;
  row.id = "bookmark:" + bookmark_url_key(bookmark.url);
  row.identity = row.id;
  if (!is_blank(bookmark.title)) {
    row.title = bookmark.title;
  } else {
    row.title = host ? *host : bookmark.url;
  }
  row.category = ResultCategory::Bookmark;
  if (host) row.metadata.keywords.push_back(*host);
  keep_if_not_blank(row.metadata.context, bookmark.folder_path);
  keep_if_not_blank(row.metadata.context, bookmark.source);
  if (parsed && !parsed->path.empty() && parsed->path != "/") keep_if_not_blank(row.metadata.context, parsed->path);
  row.metadata.technical.push_back(bookmark.url);
  if (host) row.metadata.technical.push_back(*host);
  row.location = bookmark.source;
  row.location += kEmDashSeparator;
  row.location += bookmark.folder_path;
  row.location += kEmDashSeparator;
  row.location += host.value_or("");
  row.launch_target = Path(bookmark.url);
  row.source = bookmarks_source();
  row.sources = {bookmarks_source()};
  LaunchEntry entry;
  entry.source = bookmarks_source();
  entry.target = Path(bookmark.url);
  row.launch_entries = {entry};
  row.actions = {Action{Action::Launch{entry}}};
  row.icon = IconSpec::named(std::string(kIconName));
  row.ranking_bias = 0;
  row.allow_favorite = true;
  row.visibility = ResultVisibility::Always;
  return row;
}

}  // namespace

void refresh_bookmarks_if_stale(const std::shared_ptr<BookmarkCache>& cache, const engine::SharedCounter& counter,
                                const SubmitTask& submit, std::function<void(BookmarkCache&)> load) {
  {
    std::lock_guard lock(cache->mutex);
    if (cache->last_load_started && cache->now() - *cache->last_load_started < kBookmarksStaleAfter) return;
    if (cache->load_running.exchange(true)) return;
  }
  auto job = [cache, counter, load = std::move(load)] {
    {
      std::lock_guard lock(cache->mutex);
      cache->last_load_started = cache->now();
      cache->loaded = false;
      cache->load_failed = false;
    }
    load(*cache);
    bool was_loaded = false;
    {
      std::lock_guard lock(cache->mutex);
      was_loaded = cache->loaded;
      cache->loaded = true;
    }
    if (!was_loaded && counter) counter->fetch_add(1);
    cache->load_running = false;
  };
  if (!submit(BackgroundTask(std::move(job)))) cache->load_running = false;
}

void refresh_bookmarks_if_stale(const engine::SharedCounter& counter) {
  refresh_bookmarks_if_stale(bookmark_cache(), counter, submit_background_task);
}

std::vector<SearchResult> bookmarks_to_results(const BookmarkList& bookmarks) {
  std::vector<SearchResult> rows;
  rows.reserve(bookmarks.size());
  for (const BrowserBookmark& bookmark : bookmarks) rows.push_back(bookmark_row(bookmark));
  return rows;
}

SearchResult bookmarks_entry(const std::string& language) {
  SearchResult row;
  row.id = std::string(kBookmarksEntryId);
  row.identity = row.id;
  row.title = tr(language, "Browser bookmarks");
  row.category = ResultCategory::Other;
  row.aliases = {"bm"};
  row.location = tr(language, "Bookmarks from your browsers");
  row.source = bookmarks_source();
  row.sources = {bookmarks_source()};
  row.actions = {Action{Action::EnterSearchEngine{std::string(kBookmarksPrefix)}}};
  row.icon = IconSpec::named(std::string(kIconName));
  row.ranking_bias = 0;
  row.allow_favorite = false;
  row.visibility = ResultVisibility::EmptyQueryOnly;
  return row;
}

BookmarksProvider::BookmarksProvider(std::string language, engine::SharedCounter results_changed)
    : BookmarksProvider(std::move(language), std::move(results_changed), bookmark_cache(), submit_background_task,
                        load_browser_bookmarks) {}

BookmarksProvider::BookmarksProvider(std::string language, engine::SharedCounter results_changed,
                                     std::shared_ptr<BookmarkCache> cache, SubmitTask submit,
                                     std::function<void(BookmarkCache&)> load)
    : language_(std::move(language)),
      results_changed_(std::move(results_changed)),
      cache_(std::move(cache)),
      submit_(std::move(submit)),
      load_(std::move(load)) {}

std::optional<SearchEngineSession> BookmarksProvider::match_search_engine(std::string_view raw_text) {
  const std::string_view text = without_leading_white_space(raw_text);
  if (text.size() < kBookmarksPrefix.size() || text.substr(0, kBookmarksPrefix.size()) != kBookmarksPrefix) {
    return std::nullopt;
  }
  SearchEngineSession session;
  session.id = std::string(kBookmarksEngineId);
  session.title = tr(language_, "Browser bookmarks");
  session.placeholder = tr(language_, "Search browser bookmarks");
  session.prefix = std::string(kBookmarksPrefix);
  session.argument = trim(text.substr(kBookmarksPrefix.size()));
  session.mode = SessionMode::Search;
  return session;
}

std::vector<SearchResult> BookmarksProvider::cached_rows() {
  refresh_bookmarks_if_stale(cache_, results_changed_ ? results_changed_ : std::make_shared<std::atomic<std::uint64_t>>(0),
                             submit_, load_);
  SharedBookmarkList list;
  {
    std::lock_guard lock(cache_->mutex);
    list = cache_->bookmarks;
  }
  return bookmarks_to_results(*list);
}

std::vector<SearchResult> BookmarksProvider::search(std::string_view text) {
  if (is_blank(text)) return {bookmarks_entry(language_)};
  return cached_rows();
}

std::vector<SearchResult> BookmarksProvider::search_engine(const engine::QueryContext& context) {
  if (!context.session() || context.session()->id != kBookmarksEngineId) return {};
  return cached_rows();
}

std::optional<SearchResult> BookmarksProvider::empty_state_row(const SearchEngineSession& session,
                                                               std::string_view text) {
  if (session.id != kBookmarksEngineId) return std::nullopt;
  std::string_view message;
  {
    std::lock_guard lock(cache_->mutex);
    if (!cache_->loaded) {
      message = "Loading browser bookmarks";
    } else if (!cache_->bookmarks->empty() || !cache_->load_failed) {
      message = is_blank(text) ? "No browser bookmarks found" : "No matching browser bookmarks";
    } else {
      message = "Could not read browser bookmarks";
    }
  }
  const SearchResult entry = bookmarks_entry(language_);
  SearchResult row;
  row.id = std::string(kBookmarksEmptyStateId);
  row.identity = row.id;
  row.title = entry.title;
  row.location = entry.location;
  row.source = entry.source;
  row.sources = entry.sources;
  row.icon = entry.icon;
  row.description = tr(language_, message);
  row.category = ResultCategory::Other;
  row.allow_favorite = false;
  row.visibility = ResultVisibility::Always;
  return row;
}

std::optional<std::string> BookmarksProvider::entry_engine_prefix(std::string_view result_id) {
  if (result_id != kBookmarksEntryId) return std::nullopt;
  return std::string(kBookmarksPrefix);
}

std::optional<SearchResult> BookmarksProvider::engine_entry(const SearchEngineSession& session) {
  if (session.id != kBookmarksEngineId) return std::nullopt;
  return bookmarks_entry(language_);
}

}  // namespace vemra::bookmarks
