#include "plugin/host/root_query_p.h"

#include <algorithm>

#include "plugin/host/plugin_query_p.h"
#include "utils/text.h"

namespace vemra::plugin {
namespace {

// Byte offset of the first character at or after `pos` that is not white space.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_char(text, next))) break;
    pos = next;
  }
  return pos;
}

}  // namespace

ResolvedCommand resolve_plugin_command(const ScriptPlugin& plugin, std::string_view query) {
  const std::size_t word_start = skip_white_space(query, 0);
  std::size_t word_end = word_start;
  bool has_rest = false;
  while (word_end < query.size()) {
    std::size_t next = word_end;
    if (is_white_space(next_char(query, next))) {
      has_rest = true;
      break;
    }
    word_end = next;
  }
  if (word_end == word_start) return {std::string(query), std::nullopt};
  const std::string_view word = query.substr(word_start, word_end - word_start);

  for (const PluginCommand& command : plugin.manifest.commands) {
    const std::vector<std::string> words = command_action_words(plugin, command);
    const bool matches = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
      return equals_ignore_ascii_case(w, word);
    });
    if (!matches) continue;
    if (command.require_separator && !has_rest) return {std::string(query), std::nullopt};
    const std::size_t text_start = has_rest ? skip_white_space(query, word_end) : query.size();
    return {std::string(query.substr(text_start)), command.id};
  }
  return {std::string(query), std::nullopt};
}

// ---- root queries ----

engine::ProviderAnswer query_plugin_for_root(const ScriptPlugin& plugin, const engine::QueryContext& context,
                                             std::string_view locale) {
  engine::ProviderAnswer answer;
  if (!context.is_valid()) return answer;
  ResolvedCommand resolved = resolve_plugin_command(plugin, context.text());
  const auto started = std::chrono::steady_clock::now();

  PluginQueryRequest request;
  request.command_id = resolved.command_id;
  request.offset = 0;
  request.limit = kRootQueryLimit;
  PluginQueryContext interrupt;
  interrupt.query = context;
  interrupt.timeout = resolved.command_id ? kCommandQueryBudget : kRootQueryBudget;
  request.interrupt = std::move(interrupt);

  auto results = run_plugin_query(plugin, resolved.text, locale, request);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (!results.ok()) {
    record_plugin_query_stats(plugin, elapsed, 0, kRootQueryLimit);
    mark_plugin_error(plugin, "query", results.error());
    write_plugin_line("[plugin:" + plugin.manifest.id + "] query failed: " + results.error().chain());
    return answer;
  }
  // A stopped query is neither a failure nor an answer.
  if (results->outcome != engine::QueryOutcome::Completed) {
    record_plugin_query_stats(plugin, elapsed, 0, kRootQueryLimit);
    return answer;
  }
  record_plugin_query_stats(plugin, elapsed, results->results.size(), kRootQueryLimit);
  mark_plugin_ready(plugin, "query");
  if (!context.is_valid()) return answer;
  const SearchEngineSettings* settings = answer.keep_settings(plugin.manifest.engine);
  for (SearchResult& result : results->results) answer.add(std::move(result), settings);
  return answer;
}

engine::ProviderAnswer query_all_plugins(const PluginHost& host, const engine::QueryContext& context) {
  const std::string locale = host.locale->get().value_or("system");
  std::vector<const ScriptPlugin*> taking_part;
  for (const ScriptPlugin& plugin : host.plugins) {
    if (plugin.is_enabled() && plugin.manifest.engine.participates_in_root) taking_part.push_back(&plugin);
  }
  if (taking_part.empty()) return {};

  // Every plugin runs on the pool, a single one too: the wait for it can then end at its budget
  // whatever it runs. Each call owns copies of what it reads. A plugin whose earlier call is still
  // in the pool would find its state busy: without a command it is not asked at all.
  auto answers = std::make_shared<std::vector<engine::ProviderAnswer>>(taking_part.size());
  std::vector<PoolCall> calls;
  calls.reserve(taking_part.size());
  std::chrono::milliseconds budget = kRootQueryBudget;
  for (std::size_t i = 0; i < taking_part.size(); ++i) {
    const bool named = resolve_plugin_command(*taking_part[i], context.text()).command_id.has_value();
    if (named) budget = kCommandQueryBudget;
    calls.push_back(PoolCall{taking_part[i]->vm.get(), named ? PoolCall::Admission::BesideOne : PoolCall::Admission::IfIdle,
                             [answers, i, plugin = *taking_part[i], context, locale] {
                               (*answers)[i] = query_plugin_for_root(plugin, context, locale);
                             }});
  }
  const auto deadline = std::chrono::steady_clock::now() + budget + kAnswerGrace;
  const std::vector<CallFate> fates = build_plugin_query_pool().run_until(std::move(calls), deadline, host.ending.get());
  engine::ProviderAnswer answer;
  for (std::size_t i = 0; i < fates.size(); ++i) {
    if (fates[i] == CallFate::Finished) answer.append(std::move((*answers)[i]));
  }
  return answer;
}

}  // namespace vemra::plugin
