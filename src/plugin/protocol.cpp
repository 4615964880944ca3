#include "plugin/protocol.h"

#include <atomic>

#include "plugin/session_p.h"

namespace vemra::plugin {

namespace {

constexpr PluginMethodInfo kMethods[] = {
    {"initialize", "initialize", "initialize", false, kSmallReplyCap},
    {"query", "query", "query", true, kLargeReplyCap},
    {"execute", "execute", "execute", true, kSmallReplyCap},
    {"detail", "detail", "detail", true, kLargeReplyCap},
    {"empty_state", "empty_state", "empty-state", true, kSmallReplyCap},
    {"search_engine_icon", "search_engine_icon", "search-engine-icon", true, kSmallReplyCap},
};

std::atomic<std::uint64_t> g_request_counter{0};

json::Value preferences_value(const PluginPreferences& preferences) {
  json::Object out;
  for (const auto& [key, value] : preferences) out.set(key, value);
  return json::Value(std::move(out));
}

// The object of a request with its "method" key, when the method carries one.
json::Object begin_request(PluginMethod method, const std::string& request_id) {
  json::Object out;
  const PluginMethodInfo& info = method_info(method);
  if (info.carries_method) out.set("method", json::Value(info.word));
  out.set("request_id", json::Value(request_id));
  return out;
}

// The locale pair and the preferences that most requests carry.
void set_locale_keys(json::Object& out, const std::string& locale, const std::string& fallback_locale,
                     const PluginPreferences& preferences) {
  out.set("locale", json::Value(locale));
  out.set("fallback_locale", json::Value(fallback_locale));
  out.set("preferences", preferences_value(preferences));
}

}  // namespace

const PluginMethodInfo& method_info(PluginMethod method) { return kMethods[static_cast<std::size_t>(method)]; }

std::string next_request_id(std::string_view prefix) {
  const std::uint64_t n = g_request_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  std::string id(prefix);
  id += '-';
  id += std::to_string(n);
  return id;
}

Status check_handler_result_size(std::string_view event, std::size_t bytes) {
  if (bytes <= kHandlerResultCap) return {};
  return Error("plugin " + std::string(event) + " response exceeds " + std::to_string(kHandlerResultCap) + " bytes");
}

json::Value request_value(const InitializeRequest& request) {
  json::Object out = begin_request(PluginMethod::Initialize, request.request_id);
  set_locale_keys(out, request.locale, request.fallback_locale, request.preferences);
  return json::Value(std::move(out));
}

json::Value request_value(const QueryRequest& request) {
  json::Object out = begin_request(PluginMethod::Query, request.request_id);
  out.set("query", json::Value(request.query));
  out.set("command_id", request.command_id ? json::Value(*request.command_id) : json::Value());
  out.set("api_version", json::Value(request.api_version));
  set_locale_keys(out, request.locale, request.fallback_locale, request.preferences);
  out.set("session", session_state_value(request.session));
  out.set("search_history", search_history_value(request.search_history));
  out.set("offset", json::Value(request.offset));
  out.set("limit", json::Value(request.limit));
  return json::Value(std::move(out));
}

json::Value request_value(const ExecuteRequest& request) {
  json::Object out = begin_request(PluginMethod::Execute, request.request_id);
  out.set("item_id", json::Value(request.item_id));
  out.set("action_id", json::Value(request.action_id));
  out.set("api_version", json::Value(request.api_version));
  out.set("locale", json::Value(request.locale));
  out.set("preferences", preferences_value(request.preferences));
  return json::Value(std::move(out));
}

json::Value request_value(const DetailRequest& request) {
  json::Object out = begin_request(PluginMethod::Detail, request.request_id);
  out.set("item_id", json::Value(request.item_id));
  out.set("api_version", json::Value(request.api_version));
  set_locale_keys(out, request.locale, request.fallback_locale, request.preferences);
  return json::Value(std::move(out));
}

json::Value request_value(const EmptyStateRequest& request) {
  json::Object out = begin_request(PluginMethod::EmptyState, request.request_id);
  out.set("api_version", json::Value(request.api_version));
  out.set("command_id", json::Value(request.command_id));
  out.set("query", json::Value(request.query));
  set_locale_keys(out, request.locale, request.fallback_locale, request.preferences);
  out.set("session", session_state_value(request.session));
  return json::Value(std::move(out));
}

json::Value request_value(const SearchEngineIconRequest& request) {
  json::Object out = begin_request(PluginMethod::SearchEngineIcon, request.request_id);
  out.set("command_id", json::Value(request.command_id));
  set_locale_keys(out, request.locale, request.fallback_locale, request.preferences);
  return json::Value(std::move(out));
}

}  // namespace vemra::plugin
