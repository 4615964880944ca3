#include "providers/dynamic/window_provider.h"

#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::dynamic {
namespace {

const AppSource& windows_source() {
  static const AppSource source = AppSource::custom("Windows");
  return source;
}

std::string tr(std::string_view language, std::string_view text) { return translate_text(language, "", text); }

}  // namespace

SearchResult open_windows_entry(std::string_view language) {
  SearchResult row;
  row.id = std::string(kWindowsEntryId);
  row.identity = row.id;
  row.title = tr(language, "Open windows");
  row.aliases = {"<"};
  row.location = tr(language, "Search and switch between open windows");
  row.source = windows_source();
  row.sources = {windows_source()};
  row.actions = {Action{Action::EnterSearchEngine{std::string(kWindowsSessionPrefix)}}};
  row.icon = IconSpec::named("window");
  row.ranking_bias = 0;
  row.allow_favorite = false;
  row.visibility = ResultVisibility::EmptyQueryOnly;
  row.category = ResultCategory::Other;
  return row;
}

std::optional<SearchResult> window_snapshot_to_result(const OpenWindowSnapshot& snapshot) {
  if (is_blank(snapshot.title) || snapshot.window == 0 || snapshot.process_id == 0) return std::nullopt;
  SearchResult row;
  row.id = "window:" + std::to_string(snapshot.window) + ":" + std::to_string(snapshot.process_id);
  row.identity = row.id;
  row.title = snapshot.title;
  row.aliases = {snapshot.exe_name};
  row.location = snapshot.exe_name;
  row.source = windows_source();
  row.sources = {windows_source()};
  row.actions = {Action{Action::SwitchWindow{snapshot.window, snapshot.process_id}}};
  // Where the desktop keeps an icon per window, that one: it is what its task bar shows.
  if (snapshot.icon_source) {
    row.icon = IconSpec::system(Path(*snapshot.icon_source));
  } else {
    row.icon = snapshot.exe_path ? IconSpec::system(Path(*snapshot.exe_path)) : IconSpec::named("window");
  }
  row.ranking_bias = 0;
  row.allow_favorite = false;
  row.visibility = ResultVisibility::Always;
  row.category = ResultCategory::Window;
  // Titles come from other programs and need not be valid UTF-8.
  sanitize_search_result_texts(row);
  return row;
}

std::vector<SearchResult> OpenWindowsProvider::list_open_windows() {
  std::vector<SearchResult> rows;
  if (!lister_) return rows;
  for (const auto& snapshot : lister_()) {
    if (auto row = window_snapshot_to_result(snapshot)) rows.push_back(std::move(*row));
  }
  return rows;
}

std::optional<SearchEngineSession> OpenWindowsProvider::match_search_engine(std::string_view raw_text) {
  const std::string_view trimmed = trim_view(raw_text);
  const std::string_view rest = raw_text.substr(trimmed.empty() ? raw_text.size() : trimmed.data() - raw_text.data());
  if (!rest.starts_with(kWindowsSessionPrefix)) return std::nullopt;
  SearchEngineSession session;
  session.id = std::string(kWindowsSessionId);
  session.title = tr(language_, "Open windows");
  session.placeholder = tr(language_, "Search open windows");
  session.prefix = std::string(kWindowsSessionPrefix);
  session.argument = std::string(rest.substr(kWindowsSessionPrefix.size()));
  session.mode = SessionMode::Search;
  return session;
}

std::vector<SearchResult> OpenWindowsProvider::search(std::string_view text) {
  if (is_blank(text)) return {open_windows_entry(language_)};
  return list_open_windows();
}

std::optional<SearchResult> OpenWindowsProvider::empty_state_row(const SearchEngineSession& session,
                                                                 std::string_view text) {
  if (!owns_search_engine(session)) return std::nullopt;
  SearchResult row = open_windows_entry(language_);
  row.id = std::string(kWindowsEmptyId);
  row.identity = row.id;
  row.title = tr(language_, is_blank(text) ? "No open windows" : "No matching windows");
  row.description = tr(language_, "Open windows will appear here");
  row.actions.clear();
  row.visibility = ResultVisibility::Always;
  return row;
}

std::vector<SearchResult> OpenWindowsProvider::search_engine(const engine::QueryContext& context) {
  if (!context.session() || !owns_search_engine(*context.session())) return {};
  return list_open_windows();
}

bool OpenWindowsProvider::owns_search_engine(const SearchEngineSession& session) {
  return session.id == kWindowsSessionId && session.prefix == kWindowsSessionPrefix;
}

std::optional<std::string> OpenWindowsProvider::entry_engine_prefix(std::string_view result_id) {
  if (result_id == kWindowsEntryId) return std::string(kWindowsSessionPrefix);
  return std::nullopt;
}

std::optional<SearchResult> OpenWindowsProvider::engine_entry(const SearchEngineSession& session) {
  if (!owns_search_engine(session)) return std::nullopt;
  return open_windows_entry(language_);
}

}  // namespace vemra::dynamic
