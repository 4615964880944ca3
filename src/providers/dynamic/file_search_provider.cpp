#include "providers/dynamic/file_search_provider.h"

#include <iostream>
#include <mutex>
#include <shared_mutex>

#include "utils/text.h"
#include "providers/dynamic/everything_query.h"
#include "providers/dynamic/file_search_backend.h"
#ifndef _WIN32
#include "providers/dynamic/plocate_query.h"
#endif
#include "utils/translation.h"
#include "utils/utf8.h"

namespace vemra::file_search {

namespace {

constexpr std::string_view kSourceName = "File Search";

AppSource file_search_source() { return AppSource::custom(std::string(kSourceName)); }

// The trimmed view starts inside the text, where its leading white space ends.
std::string_view without_leading_white_space(std::string_view text) {
  const std::string_view trimmed = trim_view(text);
  return trimmed.empty() ? std::string_view() : text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

#ifndef _WIN32
std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// One word for a POSIX shell, whatever it holds.
std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
#endif

}  // namespace

std::string read_file_search_keyword(engine::FileSearchState& state) {
  std::shared_lock lock(state.keyword_lock);
  return state.keyword;
}

std::string file_search_text(const std::string& language, std::string_view text) {
  return translate_text(language, "", text);
}

#ifdef _WIN32
std::string file_search_notice(const std::string& language, std::string_view effective_backend) {
  if (effective_backend == "everything") return file_search_text(language, "Search with Everything");
  if (effective_backend == "everything-unavailable") return file_search_text(language, "Everything is unavailable");
  return file_search_text(language, "Search files");
}

std::string file_search_description(const std::string& language, std::string_view effective_backend) {
  if (effective_backend == "everything") {
    return file_search_text(language, "Search files with Everything; all Everything syntax is supported");
  }
  if (effective_backend == "everything-unavailable") {
    return file_search_text(language, "Start Everything or choose Automatic or Windows Search in settings");
  }
  return file_search_text(language, "Search file names in locations included in the Windows Search index");
}

std::string file_search_empty_description(const std::string& language, std::string_view effective_backend) {
  return file_search_description(language, effective_backend);
}
#else
std::string file_search_notice(const std::string& language, std::string_view effective_backend) {
  if (effective_backend == "everything") return file_search_text(language, "Search with plocate");
  if (effective_backend == "everything-unavailable") return file_search_text(language, "plocate is unavailable");
  return file_search_text(language, "Search files");
}

std::string missing_database_command() {
  const std::string database = utf8_lossy(plocate_database_path().native());
  const std::string update = database == kSystemPlocateDatabase
                                 ? "sudo updatedb"
                                 : "updatedb -l 0 -U \"$HOME\" -o " + shell_quoted(database);
  return everything_executable_path() ? update : "sudo apt install plocate && " + update;
}

// Without a database the user is told where it should be and the command that makes it.
std::string missing_database_text(const std::string& language, std::string_view text) {
  std::string out = file_search_text(language, text);
  out = replace_all(out, "{path}", utf8_lossy(plocate_database_path().native()));
  return replace_all(out, "{command}", missing_database_command());
}

std::string file_search_description(const std::string& language, std::string_view effective_backend) {
  if (effective_backend == "everything") return file_search_text(language, "Search file names in the plocate database");
  if (effective_backend == "everything-unavailable") {
    return missing_database_text(language, "No plocate database at {path}");
  }
  if (!everything_available()) {
    return file_search_text(language, "No plocate database, so only your home folder is searched");
  }
  return file_search_text(language, "Search file names in your home folder");
}

// The session's empty state has the room to give the command as well.
std::string file_search_empty_description(const std::string& language, std::string_view effective_backend) {
  if (effective_backend == "everything-unavailable") {
    return missing_database_text(language, "No plocate database at {path}. Create it with: {command}");
  }
  if (effective_backend != "everything" && !everything_available()) {
    return missing_database_text(
        language, "No plocate database at {path}, so only your home folder is searched. Create it with: {command}");
  }
  return file_search_description(language, effective_backend);
}
#endif

IconSpec file_search_icon([[maybe_unused]] std::string_view effective_backend) {
#ifdef _WIN32
  if (effective_backend == "everything") {
    if (auto program = everything_executable_path()) return IconSpec::system(Path(*program));
  }
#endif
  // Here the backend is a command-line program, whose icon is the desktop's generic one.
  return IconSpec::named("folder-open");
}

SearchResult file_search_entry_row(const std::string& language, std::string_view query,
                                   std::string_view configured_backend, const std::string& keyword) {
  const std::string effective = effective_file_search_backend(configured_backend);
  const bool blank = is_blank(query);
  SearchResult row;
  row.id = std::string(kFileSearchEntryId);
  row.identity = row.id;
  row.title = file_search_notice(language, effective);
  if (!blank) {
    row.title += " \"";
    row.title += query;
    row.title += '"';
  }
  row.category = ResultCategory::Other;
  row.aliases = {keyword, "Everything", "File Search", "文件搜索"};
  row.location = file_search_description(language, effective);
  row.source = file_search_source();
  row.sources = {file_search_source()};
  row.actions = {Action{Action::EnterSearchEngine{keyword + " "}}};
  row.icon = file_search_icon(effective);
  row.ranking_bias = blank ? 0 : -1000;
  row.allow_favorite = true;
  row.visibility = blank ? ResultVisibility::EmptyQueryOnly : ResultVisibility::Always;
  return row;
}

SearchResult file_search_file_row(const FileSearchEntry& entry) {
  SearchResult row;
  row.id = std::string(kFileRowIdPrefix) + entry.path;
  row.identity = row.id;
  row.title = entry.name;
  row.aliases = {entry.name};
  row.category = ResultCategory::Document;
  row.location = entry.path;
  row.launch_target = Path(entry.path);
  row.source = file_search_source();
  row.sources = {file_search_source()};
  LaunchEntry launch;
  launch.source = file_search_source();
  launch.path = Path(entry.path);
  launch.target = Path(entry.path);
  launch.icon = IconSpec::system(Path(entry.path));
  row.actions = {Action{Action::Launch{std::move(launch)}}};
  row.icon = IconSpec::system(Path(entry.path));
  row.ranking_bias = 0;
  row.allow_favorite = true;
  row.visibility = ResultVisibility::Always;
  return row;
}

FileSearchProvider::FileSearchProvider(std::string language, engine::SharedFileSearchState state)
    : language_(std::move(language)), state_(state ? std::move(state) : std::make_shared<engine::FileSearchState>()) {}

std::string FileSearchProvider::configured_backend() const {
  return std::string(engine::file_search_backend_name(state_ ? state_->backend.load() : engine::FileSearchBackend::Auto));
}

SearchEngineSettings FileSearchProvider::root_settings() {
  SearchEngineSettings settings;
  settings.matching_policy = MatchingPolicy::ProviderOwned;
  return settings;
}

std::optional<SearchEngineSession> FileSearchProvider::match_search_engine(std::string_view raw_text) {
  if (!enabled()) return std::nullopt;
  const std::string_view text = without_leading_white_space(raw_text);
  const auto blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string keyword = read_file_search_keyword(*state_);
  const std::string_view typed = text.substr(0, blank);
  if (typed.size() != keyword.size() || !equals_ignore_ascii_case(typed, keyword)) return std::nullopt;
  SearchEngineSession session;
  session.id = std::string(kFileSearchSessionId);
  session.title = file_search_text(language_, "Search files");
  session.placeholder = session.title;
  session.prefix = keyword + " ";
  session.argument = std::string(text.substr(blank + 1));
  session.mode = SessionMode::Search;
  return session;
}

std::vector<SearchResult> FileSearchProvider::search(std::string_view text) {
  if (!enabled()) return {};
  return {file_search_entry_row(language_, text, configured_backend(), read_file_search_keyword(*state_))};
}

std::optional<SearchResult> FileSearchProvider::empty_state_row(const SearchEngineSession& session,
                                                                std::string_view) {
  if (session.id != kFileSearchSessionId) return std::nullopt;
  const std::string effective = effective_file_search_backend(configured_backend());
  SearchResult row;
  row.id = std::string(kFileSearchEmptyStateId);
  row.identity = row.id;
  row.title = file_search_notice(language_, effective);
  row.description = file_search_empty_description(language_, effective);
  row.source = file_search_source();
  row.sources = {file_search_source()};
  row.icon = file_search_icon(effective);
  row.category = ResultCategory::Other;
  row.allow_favorite = false;
  row.visibility = ResultVisibility::Always;
  return row;
}

std::vector<SearchResult> FileSearchProvider::search_engine(const engine::QueryContext& context) {
  return search_engine_page(context, 0);
}

std::vector<SearchResult> FileSearchProvider::search_engine_page(const engine::QueryContext& context,
                                                                 std::size_t offset) {
  if (!context.session() || context.session()->id != kFileSearchSessionId || is_blank(context.text()) ||
      !enabled()) {
    return {};
  }
  return file_search_rows(context, offset);
}

std::vector<SearchResult> FileSearchProvider::file_search_rows(const engine::QueryContext& context,
                                                               std::size_t offset) {
  if (!context.is_valid()) return {};
  const FileSearchCancelCheck cancel = [&context]() -> std::optional<FileSearchStop> {
    if (context.is_valid()) return std::nullopt;
    return FileSearchStop{engine::QueryOutcome::Cancelled, kFileSearchCancelledMessage};
  };
  auto found = run_file_search(context.text(), offset, kFileSearchPageSize, configured_backend(), cancel, [] {});
  if (!found.ok()) {
    if (context.is_valid()) {
      std::string line = "[file-search] query failed: " + found.error().chain() + "\n";
      std::cerr << line << std::flush;
    }
    return {};
  }
  std::vector<SearchResult> rows;
  rows.reserve(found->size());
  for (const FileSearchEntry& entry : *found) rows.push_back(file_search_file_row(entry));
  return rows;
}

std::optional<std::string> FileSearchProvider::entry_engine_prefix(std::string_view result_id) {
  if (result_id != kFileSearchEntryId || !state_) return std::nullopt;
  return read_file_search_keyword(*state_) + " ";
}

std::optional<SearchResult> FileSearchProvider::engine_entry(const SearchEngineSession& session) {
  if (session.id != kFileSearchSessionId || !state_) return std::nullopt;
  return file_search_entry_row(language_, "", configured_backend(), read_file_search_keyword(*state_));
}

}  // namespace vemra::file_search
