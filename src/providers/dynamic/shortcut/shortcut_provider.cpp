/*
 * Builds the result rows for keyword shortcuts and the search sessions behind them.
 * shortcut_results makes the candidate rows for a query: the row builders split off the argument
 * with shortcut_argument, fill a RowParts and hand it to build_shortcut_row, which sets title,
 * aliases, action and rank. The session methods rerun shortcut_results with the session's prefix
 * in front and pick rows whose id equals the session id, so shortcut_row_id is the link between
 * rows, sessions and prefixes. set_shortcuts replaces the shared configuration, and later calls
 * work from the new prefixes.
 */
#include "providers/dynamic/shortcut/shortcut_provider.h"

#include "core/config/config_normalize.h"
#include "core/engine/usage_records.h"
#include "providers/dynamic/shortcut/web_address.h"
#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::dynamic {
namespace {

constexpr std::string_view kRowIdPrefix = "shortcut:";
constexpr std::string_view kQueryPlaceholder = "{query}";

// Leading white space goes, trailing stays: "  ab " gives "ab ". The pointer difference relies on
// trim_view returning a view into text; a blank text is handled apart and gives an empty view at
// its end.
std::string_view trim_start(std::string_view text) {
  const auto trimmed = trim_view(text);
  return trimmed.empty() ? text.substr(text.size()) : text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::string_view trim_end(std::string_view text) {
  const auto trimmed = trim_view(text);
  return trimmed.empty() ? text.substr(0, 0)
                         : text.substr(0, static_cast<std::size_t>(trimmed.data() + trimmed.size() - text.data()));
}

bool ends_with_white_space(std::string_view text) { return !text.empty() && trim_end(text).size() != text.size(); }

// Same keyword: both without trailing white space, ASCII case folded.
bool same_prefix(std::string_view a, std::string_view b) {
  return equals_ignore_ascii_case(trim_end(a), trim_end(b));
}

// The search goes on behind each replaced part, so a "{query}" inside the inserted argument is
// left as it is. 'what' must not be empty, or the loop would never advance.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(what, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(with);
    start = at + what.size();
  }
  out.append(text.substr(start));
  return out;
}

// The comparison is exact, unlike same_prefix. No value means the prefix is absent; an empty view
// means nothing follows it.
std::optional<std::string_view> strip_exact_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return trim_start(text.substr(prefix.size()));
}

}  // namespace

struct ShortcutsProvider::QueryContext {
  std::string_view raw;
  std::string_view trimmed;
};

struct ShortcutsProvider::RowParts {
  std::string id;
  std::string name;
  std::string prefix;
  std::string argument;
  std::string title_argument;
  std::string description;
  std::string target;
  std::string arguments;
  std::optional<IconSpec> icon;
  // The prefix was typed with nothing after it: the title is the bare name and the row gets no
  // launch action.
  bool prefix_only = false;
  // The query names this row, by its prefix or, for the web row, by being an address.
  bool addressed = false;
};

namespace {

// With prefix "g ", "g cats" gives "cats" and matched, while "cats" gives "cats" unmatched. The
// raw text is compared, so white space before the prefix prevents the match and the whole trimmed
// query becomes the argument.
ShortcutArgument shortcut_argument(std::string_view raw, std::string_view trimmed, std::string_view prefix) {
  if (raw.starts_with(prefix)) return {std::string(trim_view(raw.substr(prefix.size()))), true};
  return {std::string(trimmed), false};
}

}  // namespace

std::string posix_shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Inside single quotes nothing can be escaped, so this closes the quoted part, adds an
      // escaped quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

// Prefixes "g " and "g" share the id "shortcut:g". form_encode writes ":" as "%3A", so the only
// plain colon is the one in kRowIdPrefix.
std::string shortcut_row_id(std::string_view prefix) {
  return std::string(kRowIdPrefix) + form_encode(trim_end(prefix));
}

SessionMode parse_command_mode(std::string_view mode) {
  const auto word = trim_view(mode);
  if (equals_ignore_ascii_case(word, "search")) return SessionMode::Search;
  if (equals_ignore_ascii_case(word, "panel")) return SessionMode::Panel;
  return SessionMode::Execute;
}

ShortcutsProvider::ShortcutsProvider(CommandConsole console, std::string language)
    : console_(std::move(console)), language_(std::move(language)) {
  if (!console_.quote_argument) console_.quote_argument = posix_shell_quote;
  // Gives both prefixes their values from default keywords, so that matching works before the
  // first configuration arrives.
  set_shortcuts({}, ShortcutKeywords{});
}

std::string ShortcutsProvider::tr(std::string_view text) const { return translate_text(language_, "", text); }

SearchEngineSettings ShortcutsProvider::root_settings() {
  // The defaults but for one value.
  SearchEngineSettings s;
  s.history_limit = 10;
  return s;
}

void ShortcutsProvider::set_shortcuts(const std::vector<ShortcutConfig>& shortcuts, const ShortcutKeywords& keywords) {
  shortcuts_ = shortcuts;
  keywords_ = keywords;
  command_prefix_ = command_keyword_prefix(keywords_);
  web_prefix_ = web_search_keyword_prefix(keywords_);
}

// Three shapes come out: an empty query gives the bare name and an action that enters the session;
// the prefix alone gives the bare name and no action; with an argument the title reads Maps "Oslo"
// and the action launches the target.
SearchResult ShortcutsProvider::build_shortcut_row(const QueryContext& ctx, RowParts parts) const {
  const bool empty_query = ctx.trimmed.empty();
  SearchResult row;
  row.id = parts.id;
  row.identity = parts.id;
  row.title = empty_query || parts.prefix_only ? parts.name : parts.name + " \"" + parts.title_argument + "\"";
  std::string alias = parts.prefix;
  // Prefixes "g" and "g " both give the alias "g cats".
  if (!ends_with_white_space(parts.prefix)) alias += ' ';
  alias += parts.argument;
  row.aliases.push_back(std::move(alias));
  if (parts.addressed) row.aliases.emplace_back(ctx.trimmed);
  row.location = parts.description;
  row.launch_target = Path(parts.target);
  row.launch_arguments = parts.arguments;
  row.source = AppSourceKind::Shortcut;
  row.sources = {AppSource(AppSourceKind::Shortcut)};
  if (empty_query) {
    row.actions.push_back(Action{Action::EnterSearchEngine{parts.prefix}});
  } else if (!parts.prefix_only) {
    LaunchEntry entry;
    entry.source = AppSourceKind::Shortcut;
    entry.target = Path(parts.target);
    entry.arguments = parts.arguments;
    row.actions.push_back(Action{Action::Launch{std::move(entry)}});
  }
  row.icon = parts.icon ? std::move(*parts.icon) : IconSpec::system(Path(parts.target));
  row.ranking_bias = parts.addressed ? 0 : -1000;
  row.allow_favorite = true;
  row.visibility = empty_query ? ResultVisibility::EmptyQueryOnly : ResultVisibility::Always;
  row.category = ResultCategory::Command;
  // Queries and configured texts may carry bytes that are not UTF-8.
  sanitize_search_result_texts(row);
  return row;
}

// The caller must have checked has_console(), because both console functions are called here
// untested.
SearchResult ShortcutsProvider::command_row(const QueryContext& ctx) const {
  auto [argument, matched] = shortcut_argument(ctx.raw, ctx.trimmed, command_prefix_);
  const auto console = console_.find_program();
  RowParts parts;
  parts.id = shortcut_row_id(command_prefix_);
  parts.name = tr("Execute Command");
  parts.prefix = command_prefix_;
  parts.description = tr("Run a command using your default shell") + " (" + console.label + ")";
  parts.target = console.program;
  // The argument is the command: running what was typed is this row's purpose.
  parts.arguments = console_.command_arguments(argument);
  parts.icon = IconSpec::named("console-line");
  parts.prefix_only = matched && argument.empty();
  parts.addressed = matched;
  parts.title_argument = argument;
  parts.argument = std::move(argument);
  return build_shortcut_row(ctx, std::move(parts));
}

std::string ShortcutsProvider::shortcut_subtitle(const QueryContext& ctx, const ShortcutConfig& shortcut) const {
  if (shortcut.description.empty()) return tr("Custom shortcut");
  const auto arg = shortcut_argument(ctx.raw, ctx.trimmed, shortcut.prefix);
  return replace_all(shortcut.description, kQueryPlaceholder, arg.argument);
}

// 'shortcut' is null for the built-in row and affects only the description. The web keyword takes
// the first branch, where the template is not used, which is why shortcut_results can pass an
// empty one.
SearchResult ShortcutsProvider::url_shortcut_row(const QueryContext& ctx, const std::string& name,
                                                 const std::string& prefix, std::string_view url_template,
                                                 const ShortcutConfig* shortcut) const {
  auto [argument, matched] = shortcut_argument(ctx.raw, ctx.trimmed, prefix);
  RowParts parts;
  if (same_prefix(prefix, web_prefix_)) {
    std::optional<std::string> address = recognize_web_address(argument);
    // With the keyword typed, text that is no recognized address still counts as one: "localhost"
    // becomes an https address. Without the keyword it stays in the title as typed and the row is
    // not addressed.
    if (!address && matched && !argument.empty()) address = ensure_url_scheme(argument);
    parts.target = address ? *address : ensure_url_scheme(argument);
    parts.description = tr("Visit the internet with your default browser");
    parts.icon = IconSpec::default_open(Path(address ? *address : std::string(kSampleWebAddress)));
    parts.title_argument = address ? *address : argument;
    parts.addressed = address.has_value() || matched;
  } else {
    // Encoding keeps the argument inside its place in the URL: "a&b" in "?q={query}" gives
    // "?q=a%26b".
    parts.target = replace_all(url_template, kQueryPlaceholder, form_encode(argument));
    parts.description = shortcut ? shortcut_subtitle(ctx, *shortcut) : tr("Custom shortcut");
    parts.title_argument = argument;
    parts.addressed = matched;
  }
  parts.id = shortcut_row_id(prefix);
  parts.name = name;
  parts.prefix = prefix;
  parts.prefix_only = matched && argument.empty();
  parts.argument = std::move(argument);
  return build_shortcut_row(ctx, std::move(parts));
}

std::optional<SearchResult> ShortcutsProvider::configured_row(const QueryContext& ctx,
                                                              const ShortcutConfig& shortcut) const {
  // The reserved keywords win over the configured type, so a shortcut that reuses one behaves like
  // the built-in row but keeps its own name.
  std::string kind = shortcut.type;
  if (same_prefix(shortcut.prefix, command_prefix_)) {
    kind = "command";
  } else if (same_prefix(shortcut.prefix, web_prefix_)) {
    kind = "url";
  }
  if (kind == "url") return url_shortcut_row(ctx, shortcut.name, shortcut.prefix, shortcut.url_template, &shortcut);
  if (kind != "application" && (kind != "command" || !has_console())) return std::nullopt;

  auto [argument, matched] = shortcut_argument(ctx.raw, ctx.trimmed, shortcut.prefix);
  RowParts parts;
  if (kind == "application") {
    parts.target = replace_all(shortcut.target, kQueryPlaceholder, argument);
    parts.arguments = replace_all(shortcut.arguments, kQueryPlaceholder, argument);
  } else {
    std::string command;
    if (same_prefix(shortcut.prefix, command_prefix_)) {
      // Under the command keyword the argument is the whole command; the shortcut's target and
      // arguments are not used.
      command = argument;
    } else {
      // The argument fills "{query}" as one quoted word: it can change what the configured
      // command works on, never which commands run.
      const std::string word = console_.quote_argument(argument);
      // With POSIX quoting, target "grep -r {query}", arguments "." and the argument "a b" give:
      // grep -r 'a b' .
      const std::string t = replace_all(shortcut.target, kQueryPlaceholder, word);
      const std::string v = replace_all(shortcut.arguments, kQueryPlaceholder, word);
      const auto v_trimmed = trim_view(v);
      command = std::string(trim_view(t));
      if (!v_trimmed.empty()) command += " " + std::string(v_trimmed);
    }
    const auto console = console_.find_program();
    parts.target = console.program;
    parts.arguments = console_.command_arguments(command);
    parts.icon = IconSpec::named("console-line");
  }
  parts.description = shortcut_subtitle(ctx, shortcut);
  parts.id = shortcut_row_id(shortcut.prefix);
  parts.name = shortcut.name;
  parts.prefix = shortcut.prefix;
  parts.title_argument = argument;
  parts.prefix_only = matched && argument.empty();
  parts.addressed = matched;
  parts.argument = std::move(argument);
  return build_shortcut_row(ctx, std::move(parts));
}

// Rows are built whether or not the query names them. The built-in rows come first, and
// find_shortcut_entry_row and history_results take the first row with the session's id, so a
// configured shortcut with the same id yields to them.
std::vector<SearchResult> ShortcutsProvider::shortcut_results(std::string_view query) {
  const QueryContext ctx{query, trim_view(query)};
  std::vector<SearchResult> rows;
  if (has_console()) rows.push_back(command_row(ctx));
  rows.push_back(url_shortcut_row(ctx, tr("Open website"), web_prefix_, "", nullptr));
  for (const auto& shortcut : shortcuts_) {
    if (auto row = configured_row(ctx, shortcut)) rows.push_back(std::move(*row));
  }
  return rows;
}

// Prefixes are compared exactly and in a fixed order: command, web, then configured shortcuts as
// listed. The first prefix that fits wins, not the longest.
std::optional<SearchEngineSession> ShortcutsProvider::match_search_engine(std::string_view raw_text) {
  const std::string_view s = trim_start(raw_text);
  SearchEngineSession session;
  if (s.starts_with(command_prefix_)) {
    session.id = shortcut_row_id(command_prefix_);
    session.title = tr("Execute Command");
    session.placeholder = tr("Enter a command");
    session.prefix = command_prefix_;
    session.mode = SessionMode::Execute;
  } else if (s.starts_with(web_prefix_)) {
    session.id = shortcut_row_id(web_prefix_);
    session.title = tr("Open website");
    session.placeholder = tr("Enter a URL or search term");
    session.prefix = web_prefix_;
    session.mode = SessionMode::Execute;
  } else {
    const ShortcutConfig* found = nullptr;
    for (const auto& shortcut : shortcuts_) {
      if (strip_exact_prefix(s, shortcut.prefix)) {
        found = &shortcut;
        break;
      }
    }
    if (found == nullptr) return std::nullopt;
    session.id = shortcut_row_id(found->prefix);
    session.title = found->name;
    session.placeholder = found->placeholder.empty() ? found->name : found->placeholder;
    session.prefix = found->prefix;
    session.mode = parse_command_mode(found->mode);
  }
  // The branch taken above has shown that s starts with this prefix, so the value exists. White
  // space after the argument is kept.
  session.argument = std::string(*strip_exact_prefix(s, session.prefix));
  return session;
}

std::chrono::milliseconds ShortcutsProvider::debounce(const SearchEngineSession& session) {
  return std::chrono::milliseconds(session.mode == SessionMode::Execute ? 0 : kDefaultSearchDebounceMs);
}

std::vector<SearchResult> ShortcutsProvider::search_engine(const engine::QueryContext& context) {
  if (!context.session()) return {};
  const SearchEngineSession& session = *context.session();
  const std::string_view text = context.text();
  const std::string_view trimmed = trim_view(text);
  if (trimmed.empty()) return {};
  // The text may come with or without the prefix; "ls" under "> " becomes "> ls", so that
  // shortcut_argument reports a match.
  const std::string query = text.starts_with(session.prefix) ? std::string(text) : session.prefix + std::string(text);
  const std::string history_id = engine::history_entry_id(session.id, trimmed);
  // Without a colon in the history id, rfind gives npos, npos + 1 is 0 and the whole id is used.
  const std::string id = session.id + ":active:" + history_id.substr(history_id.rfind(':') + 1);
  std::vector<SearchResult> rows;
  for (auto& row : shortcut_results(query)) {
    if (row.id != session.id) continue;
    row.id = id;
    row.identity = id;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Each record gives at most one row, under its recorded id; a record is skipped when no row has
// the session's id, as after its shortcut was removed.
std::vector<SearchResult> ShortcutsProvider::history_results(const SearchEngineSession& session,
                                                             const std::vector<EngineSearchRecord>& history) {
  std::vector<SearchResult> rows;
  for (const auto& record : history) {
    for (auto& row : shortcut_results(session.prefix + record.query)) {
      if (row.id != session.id) continue;
      row.id = record.result_id;
      row.identity = record.result_id;
      row.visibility = ResultVisibility::Always;
      rows.push_back(std::move(row));
      break;
    }
  }
  return rows;
}

std::optional<SearchResult> ShortcutsProvider::find_shortcut_entry_row(const SearchEngineSession& session) {
  for (auto& row : shortcut_results(session.prefix)) {
    if (row.id == session.id) return std::move(row);
  }
  return std::nullopt;
}

std::optional<SearchResult> ShortcutsProvider::empty_state_row(const SearchEngineSession& session,
                                                               std::string_view /*text*/) {
  if (!session.id.starts_with(kRowIdPrefix)) return std::nullopt;
  // Supplies only the location and icon; the row below sets no action, so there is nothing to
  // launch.
  auto found = find_shortcut_entry_row(session);
  if (!found) return std::nullopt;
  SearchResult row;
  row.id = session.id + ":empty-state";
  row.identity = row.id;
  row.title = session.title;
  row.location = found->location;
  row.description = found->location;
  row.icon = found->icon;
  row.source = AppSourceKind::Shortcut;
  row.sources = {AppSource(AppSourceKind::Shortcut)};
  row.ranking_bias = 0;
  row.allow_favorite = true;
  row.visibility = ResultVisibility::Always;
  row.category = ResultCategory::Other;
  return row;
}

bool ShortcutsProvider::owns_search_engine(const SearchEngineSession& session) {
  return session.id.size() >= kRowIdPrefix.size() && session.id.starts_with(kRowIdPrefix);
}

// Maps an id back to the prefix as configured, with the white space the id dropped: "shortcut:g"
// can give "g ". Row ids with the ":active:" part do not match, since the comparison is exact.
std::optional<std::string> ShortcutsProvider::entry_engine_prefix(std::string_view result_id) {
  if (shortcut_row_id(command_prefix_) == result_id) return command_prefix_;
  if (shortcut_row_id(web_prefix_) == result_id) return web_prefix_;
  for (const auto& shortcut : shortcuts_) {
    if (shortcut_row_id(shortcut.prefix) == result_id) return shortcut.prefix;
  }
  return std::nullopt;
}

}  // namespace vemra::dynamic
