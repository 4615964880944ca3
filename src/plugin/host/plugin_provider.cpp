#include "plugin/host/plugin_provider.h"

#include <algorithm>
#include <chrono>

#include "core/engine/query_text.h"
#include "core/model/enums.h"
#include "core/model/plugin_values.h"
#include "plugin/host/plugin_query_p.h"
#include "plugin/host/plugin_results_p.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/plugin_pool_p.h"
#include "plugin/host/root_query_p.h"
#include "plugin/plugin_reply.h"
#include "plugin/protocol.h"
#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::plugin {
namespace {

constexpr std::size_t kEmptyStateTitleChars = 512;
constexpr std::size_t kEmptyStateDescriptionChars = 4096;
constexpr std::int32_t kEngineEntryBias = -1000;

std::string launcher_text(std::string_view locale, std::string_view text) {
  return translate_text(locale, "Launcher", text);
}

// The locale sent to plugins; "system" stands in when its lock was poisoned.
std::string request_locale(const PluginHost& host) { return host.locale->get().value_or("system"); }

// The first white-space-separated word, as typed.
std::string_view first_word(std::string_view text) {
  std::optional<std::string_view> first;
  engine::for_each_word(text, [&first](std::string_view word) {
    if (!first) first = word;
  });
  return first.value_or(std::string_view());
}

// The first trigger word of the command, trimmed, then one blank.
std::optional<std::string> engine_prefix(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  return trim(words.front()) + " ";
}

SearchResult plugin_row(const ScriptPlugin& plugin, std::string id) {
  SearchResult row;
  row.id = std::move(id);
  row.identity = row.id;
  row.category = ResultCategory::Other;
  row.source = parse_app_source(std::string(kPluginIdPrefix) + plugin.manifest.id);
  row.sources = {row.source};
  row.allow_favorite = true;
  row.visibility = ResultVisibility::Always;
  return row;
}

using Clock = std::chrono::steady_clock;

// Opens the budget of a session keystroke for its query: the empty state and engine icon asked
// after it get what the query left.
Clock::time_point begin_session_keystroke(const ScriptPlugin& plugin, const engine::QueryContext& context) {
  const Clock::time_point deadline = Clock::now() + kEngineQueryBudget;
  plugin.keystroke->set(SessionKeystroke{context, deadline});
  return deadline;
}

// The end of the keystroke's budget for a call after its query; none when nothing is left (the
// query used it up, or a newer keystroke made the answer useless). Asked outside a session
// query, the call has a budget of its own.
std::optional<Clock::time_point> session_keystroke_deadline(const ScriptPlugin& plugin) {
  const auto now = Clock::now();
  std::optional<Clock::time_point> deadline = now + kEngineQueryBudget;
  plugin.keystroke->with([&](const SessionKeystroke& keystroke) {
    if (!keystroke.run) return;
    if (!keystroke.run->is_valid() || now >= keystroke.deadline) {
      deadline.reset();
    } else {
      deadline = keystroke.deadline;
    }
  });
  return deadline;
}

std::chrono::nanoseconds left_until(Clock::time_point deadline) {
  return std::max(std::chrono::nanoseconds::zero(), std::chrono::nanoseconds(deadline - Clock::now()));
}

// Calls the plugin's `event` handler, when it has one, before `deadline`: the wait for the state,
// the lookup of the handler (which may run the plugin's own metatables) and the call all count.
// None when the state stayed busy or there is no handler; `request` builds the request once the
// handler is known. Runs on the pool.
std::optional<Result<std::string>> call_session_handler(const ScriptPlugin& plugin, std::string_view event,
                                                        Clock::time_point deadline,
                                                        const std::function<json::Value()>& request) {
  if (!plugin.vm) return std::nullopt;
  auto guard = plugin.vm->lock_for(left_until(deadline));
  if (!guard.ok() || !*guard) return std::nullopt;
  lua_State* L = (*guard)->state();
  ScopedHookPace pace(L);
  ScopedCallBudget budget(left_until(deadline), PluginInterrupt::QueryTimedOut);
  std::optional<Result<std::string>> reply;
  auto has = has_plugin_handler(L, event);
  if (has.ok() && *has) reply = call_plugin_handler(L, event, request());
  if (const auto interrupted = budget.interrupted()) {
    return Result<std::string>(Error(std::string(interrupt_message(*interrupted))));
  }
  return reply;
}

// The icon the plugin hands out for its engine; any failure is silent. Runs on the pool.
std::optional<IconSpec> ask_engine_icon(const ScriptPlugin& plugin, const std::string& command_id,
                                        const std::string& locale, Clock::time_point deadline) {
  SearchEngineIconRequest request;
  auto reply = call_session_handler(plugin, "search_engine_icon", deadline, [&] {
    request.request_id = next_request_id(method_info(PluginMethod::SearchEngineIcon).id_prefix);
    request.command_id = command_id;
    request.locale = locale;
    request.fallback_locale = plugin.manifest.default_locale;
    request.preferences = current_plugin_preferences(plugin);
    return request_value(request);
  });
  if (!reply || !reply->ok()) return std::nullopt;
  auto response = decode_search_engine_icon_response(**reply);
  if (!response.ok() || !check_response_request_id(response->request_id, request.request_id).ok()) {
    return std::nullopt;
  }
  if (response->error || !response->icon) return std::nullopt;
  return resolve_plugin_icon(plugin.dir, std::move(*response->icon));
}

std::optional<IconSpec> plugin_engine_icon(const PluginHost& host, const ScriptPlugin& plugin,
                                           const std::string& command_id, const std::string& locale) {
  if (!plugin.vm) return std::nullopt;
  const std::optional<Clock::time_point> deadline = session_keystroke_deadline(plugin);
  if (!deadline) return std::nullopt;
  std::function<std::optional<IconSpec>()> call = [plugin, command_id, locale, deadline = *deadline] {
    return ask_engine_icon(plugin, command_id, locale, deadline);
  };
  return call_within(left_until(*deadline), plugin.vm.get(), host.ending.get(), std::move(call),
                     std::optional<IconSpec>())
      .value_or(std::nullopt);
}

// One query of an engine session; runs on the pool.
std::vector<SearchResult> ask_engine(const ScriptPlugin& plugin, const std::string& command_id,
                                     const std::string& locale, const engine::QueryContext& context,
                                     const std::vector<EngineSearchRecord>& history, std::uint64_t offset,
                                     EngineQueryKind kind) {
  const auto started = std::chrono::steady_clock::now();
  PluginQueryRequest request;
  request.command_id = command_id;
  request.search_history = history;
  request.session = *context.session();
  request.offset = offset;
  request.limit = kEngineQueryLimit;
  request.interrupt = PluginQueryContext{context, kEngineQueryBudget, std::nullopt};
  auto results = run_plugin_query(plugin, context.text(), locale, request);
  const auto elapsed = std::chrono::steady_clock::now() - started;

  if (!results.ok() || results->outcome != engine::QueryOutcome::Completed) {
    record_plugin_query_stats(plugin, elapsed, 0, kEngineQueryLimit);
    // A stopped query is neither a failure nor an answer.
    if (results.ok()) return {};
    mark_plugin_error(plugin, "query", results.error());
    const std::string_view what = kind == EngineQueryKind::Page ? "search engine page failed" : "search engine query failed";
    write_plugin_line("[plugin:" + plugin.manifest.id + "] " + std::string(what) + ": " + results.error().chain());
    return {};
  }
  record_plugin_query_stats(plugin, elapsed, results->results.size(), kEngineQueryLimit);
  // A newer text arrived meanwhile: its answer is the one that counts.
  if (!context.is_valid()) return {};
  mark_plugin_ready(plugin, "query");
  return std::move(results->results);
}

// The "empty_state" row of an open session; runs on the pool.
std::optional<SearchResult> ask_empty_state(const ScriptPlugin& plugin, const std::string& command_id,
                                            const SearchEngineSession& session, const std::string& query,
                                            const std::string& locale, Clock::time_point deadline) {
  const std::string tag = "[plugin:" + plugin.manifest.id + "] ";
  EmptyStateRequest request;
  std::optional<Result<std::string>> answered = call_session_handler(plugin, "empty_state", deadline, [&] {
    request.request_id = next_request_id(method_info(PluginMethod::EmptyState).id_prefix);
    request.api_version = plugin.manifest.api_version;
    request.command_id = command_id;
    request.query = query;
    request.locale = locale;
    request.fallback_locale = plugin.manifest.default_locale;
    request.preferences = current_plugin_preferences(plugin);
    request.session = session;
    return request_value(request);
  });
  if (!answered) return std::nullopt;
  Result<std::string>& reply = *answered;
  if (!reply.ok()) {
    write_plugin_line(tag + "empty-state callback failed: " + reply.error().chain());
    return std::nullopt;
  }
  auto response = decode_empty_state_response(*reply);
  if (!response.ok()) {
    write_plugin_line(tag + "invalid empty-state response: " + response.error().message());
    return std::nullopt;
  }
  if (auto id = check_response_request_id(response->request_id, request.request_id); !id.ok()) {
    write_plugin_line(tag + "invalid empty-state response: " + id.error().message());
    return std::nullopt;
  }
  if (response->error) {
    write_plugin_line(tag + "empty-state callback error: " + response->error->message);
    return std::nullopt;
  }

  SearchResult row = plugin_row(plugin, session.id + ":empty-state");
  row.title = std::move(response->title);
  truncate_chars(row.title, kEmptyStateTitleChars);
  truncate_chars(response->description, kEmptyStateDescriptionChars);
  row.location = response->description;
  row.description = std::move(response->description);
  if (response->detail) row.detail = convert_plugin_detail_view(plugin.dir, std::move(*response->detail), request.locale);
  if (response->icon) row.icon = resolve_plugin_icon(plugin.dir, std::move(*response->icon));
  return row;
}

}  // namespace

std::optional<PluginEngineRef> find_plugin_for_engine(const PluginHost& host, std::string_view engine_id) {
  const std::optional<PluginIdParts> parts = split_plugin_id(engine_id);
  if (!parts) return std::nullopt;
  for (const ScriptPlugin& plugin : host.plugins) {
    if (!plugin.is_enabled() || plugin.manifest.id != parts->plugin_id) continue;
    // Only the first enabled plugin of that id is asked.
    for (const PluginCommand& command : plugin.manifest.commands) {
      if (command.id == parts->rest) return PluginEngineRef{&plugin, &command};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<SearchEngineSession> match_plugin_search_engine(const PluginHost& host, std::string_view text) {
  const std::string locale = host.locale->get().value_or("en");
  for (const ScriptPlugin& plugin : host.plugins) {
    if (!plugin.is_enabled()) continue;
    const ResolvedCommand resolved = resolve_plugin_command(plugin, text);
    if (!resolved.command_id) continue;
    const PluginCommand* command = nullptr;
    for (const PluginCommand& c : plugin.manifest.commands) {
      if (c.id == *resolved.command_id) {
        command = &c;
        break;
      }
    }
    if (command == nullptr) continue;
    SearchEngineSession session;
    session.id = std::string(kPluginIdPrefix) + plugin.manifest.id + ":" + command->id;
    session.title = launcher_text(locale, trim(command->title).empty() ? plugin.manifest.name
                                                                                    : command->title);
    session.prefix = std::string(first_word(text)) + " ";
    // The text after the trigger word, without its leading white space.
    session.argument = resolved.text;
    session.mode = command_session_mode(*command);
    if (command->placeholder && !trim(*command->placeholder).empty()) {
      session.placeholder = launcher_text(locale, *command->placeholder);
    } else {
      session.placeholder = session.title;
    }
    return session;
  }
  return std::nullopt;
}

std::vector<SearchResult> query_plugin_engine(const PluginHost& host, const engine::QueryContext& context,
                                              const std::vector<EngineSearchRecord>& history, std::uint64_t offset,
                                              EngineQueryKind kind) {
  if (!context.session() || !context.is_valid()) return {};
  const auto found = find_plugin_for_engine(host, context.session()->id);
  if (!found) return {};
  // On the pool, so that the engine's thread waits no longer than the keystroke's budget.
  const Clock::time_point deadline = begin_session_keystroke(*found->plugin, context);
  std::function<std::vector<SearchResult>()> call = [plugin = *found->plugin, command_id = found->command->id,
                                                     locale = request_locale(host), context, history, offset, kind] {
    return ask_engine(plugin, command_id, locale, context, history, offset, kind);
  };
  return call_within(left_until(deadline), found->plugin->vm.get(), host.ending.get(), std::move(call),
                     std::vector<SearchResult>{})
      .value_or(std::vector<SearchResult>{});
}

SearchEngineSettings plugin_engine_settings(const PluginHost& host, std::string_view engine_id) {
  const auto found = find_plugin_for_engine(host, engine_id);
  if (!found) return engine::default_engine_settings();
  return found->plugin->manifest.engine;
}

std::optional<std::string> plugin_entry_engine_prefix(const PluginHost& host, std::string_view result_id) {
  const ScriptPlugin* plugin = find_plugin_by_id(host, result_id);
  if (plugin == nullptr) return std::nullopt;
  for (const PluginCommand& command : plugin->manifest.commands) {
    if (auto prefix = engine_prefix(command_action_words(*plugin, command))) return prefix;
  }
  return std::nullopt;
}

std::optional<SearchResult> plugin_empty_state_row(const PluginHost& host, const SearchEngineSession& session,
                                                   std::string_view query) {
  const auto found = find_plugin_for_engine(host, session.id);
  if (!found || !found->plugin->vm) return std::nullopt;
  const std::optional<Clock::time_point> deadline = session_keystroke_deadline(*found->plugin);
  if (!deadline) return std::nullopt;
  std::function<std::optional<SearchResult>()> call = [plugin = *found->plugin, command_id = found->command->id,
                                                       session, query = std::string(query),
                                                       locale = request_locale(host), deadline = *deadline] {
    return ask_empty_state(plugin, command_id, session, query, locale, deadline);
  };
  return call_within(left_until(*deadline), found->plugin->vm.get(), host.ending.get(), std::move(call),
                     std::optional<SearchResult>())
      .value_or(std::nullopt);
}

std::optional<SearchResult> plugin_engine_entry(const PluginHost& host, const SearchEngineSession& session) {
  const auto found = find_plugin_for_engine(host, session.id);
  if (!found) return std::nullopt;
  const ScriptPlugin& plugin = *found->plugin;
  const PluginCommand& command = *found->command;
  std::vector<std::string> words = command_action_words(plugin, command);
  const std::string locale = request_locale(host);

  SearchResult row = plugin_row(plugin, session.id);
  row.title = launcher_text(locale, command.title);
  row.location = plugin.manifest.name;
  row.actions.push_back(Action{Action::EnterSearchEngine{engine_prefix(words).value_or("")}});
  row.aliases = std::move(words);
  row.icon = plugin_engine_icon(host, plugin, command.id, locale);
  if (!row.icon && command.icon) row.icon = resolve_plugin_icon(plugin.dir, *command.icon);
  row.ranking_bias = kEngineEntryBias;
  return row;
}

std::function<void(const std::string&)> plugin_locale_setter(const PluginHost& host) {
  return [locale = host.locale](const std::string& setting) { locale->set(resolve_ui_language(setting)); };
}

std::optional<SearchEngineSession> PluginSearchProvider::match_search_engine(std::string_view raw_text) {
  return match_plugin_search_engine(host_, raw_text);
}

std::vector<SearchResult> PluginSearchProvider::search(std::string_view text) {
  engine::ProviderAnswer answer = query_all_plugins(host_, engine::QueryContext(std::string(text)));
  std::vector<SearchResult> results;
  results.reserve(answer.items.size());
  for (const engine::ProviderResult& item : answer.items) results.push_back(*item.result);
  return results;
}

std::optional<SearchResult> PluginSearchProvider::empty_state_row(const SearchEngineSession& session,
                                                                  std::string_view text) {
  return plugin_empty_state_row(host_, session, text);
}

engine::ProviderAnswer PluginSearchProvider::search_scored(const engine::QueryContext& context) {
  return query_all_plugins(host_, context);
}

std::chrono::milliseconds PluginSearchProvider::debounce(const SearchEngineSession& session) {
  return engine::capped_plugin_debounce(engine_settings(session));
}

std::vector<SearchResult> PluginSearchProvider::search_engine(const engine::QueryContext& context) {
  return query_plugin_engine(host_, context, {}, 0, EngineQueryKind::Query);
}

std::vector<SearchResult> PluginSearchProvider::search_engine_with_history(
    const engine::QueryContext& context, const std::vector<EngineSearchRecord>& history) {
  return query_plugin_engine(host_, context, history, 0, EngineQueryKind::Query);
}

SearchEngineSettings PluginSearchProvider::engine_settings(const SearchEngineSession& session) {
  return plugin_engine_settings(host_, session.id);
}

std::vector<SearchResult> PluginSearchProvider::search_engine_page(const engine::QueryContext& context,
                                                                   std::size_t offset) {
  return query_plugin_engine(host_, context, {}, offset, EngineQueryKind::Page);
}

bool PluginSearchProvider::owns_search_engine(const SearchEngineSession& session) {
  return find_plugin_for_engine(host_, session.id).has_value();
}

std::optional<std::string> PluginSearchProvider::entry_engine_prefix(std::string_view result_id) {
  return plugin_entry_engine_prefix(host_, result_id);
}

std::optional<SearchResult> PluginSearchProvider::engine_entry(const SearchEngineSession& session) {
  return plugin_engine_entry(host_, session);
}

}  // namespace vemra::plugin
