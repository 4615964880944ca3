// The plugin wire form: the six methods a host calls, their request ids and request objects,
// and the byte caps on the replies. Replies are read in plugin_reply.h, bounded in
// protocol_bounds_p.h; plugin URLs are checked in protocol_url_p.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/engine_values.h"
#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "utils/json/value.h"
#include "utils/result.h"

namespace vemra::plugin {

enum class PluginMethod : std::uint8_t { Initialize, Query, Execute, Detail, EmptyState, SearchEngineIcon };

struct PluginMethodInfo {
  std::string_view word;       // the "method" value
  std::string_view event;      // the handler's event name
  std::string_view id_prefix;  // request ids are "<prefix>-<n>"
  bool carries_method = true;  // the request has a "method" key
  std::size_t reply_cap = 0;   // the most bytes of reply text that are read
};
const PluginMethodInfo& method_info(PluginMethod method);

// Every handler result, whatever the method, is refused past this many bytes of JSON text.
inline constexpr std::size_t kHandlerResultCap = 8388608;
inline constexpr std::size_t kLargeReplyCap = 8388608;  // query, detail
inline constexpr std::size_t kSmallReplyCap = 524288;   // initialize, execute, empty_state, search_engine_icon
// "limit" of a query request.
inline constexpr std::uint64_t kRootQueryLimit = 128;
inline constexpr std::uint64_t kEngineQueryLimit = kSearchResultLimit;

// "<prefix>-<n>" from one process-wide counter that starts at 1; no id repeats within a run.
std::string next_request_id(std::string_view prefix);
// "plugin <event> response exceeds 8388608 bytes" for an encoded handler result past the cap.
Status check_handler_result_size(std::string_view event, std::size_t bytes);

using PluginPreferences = std::map<std::string, json::Value>;

struct InitializeRequest {
  std::string request_id;
  std::string locale;
  std::string fallback_locale;
  PluginPreferences preferences;
};

struct QueryRequest {
  std::string request_id;
  std::string query;
  std::optional<std::string> command_id;  // null when no command matched
  std::uint32_t api_version = 1;
  std::string locale;
  std::string fallback_locale;
  PluginPreferences preferences;
  std::optional<SearchEngineSession> session;  // only its state is sent; null outside one
  std::vector<EngineSearchRecord> search_history;
  std::uint64_t offset = 0;
  std::uint64_t limit = kRootQueryLimit;
};

struct ExecuteRequest {
  std::string request_id;
  std::string item_id;
  std::string action_id;
  std::uint32_t api_version = 1;
  std::string locale;
  PluginPreferences preferences;
};

struct DetailRequest {
  std::string request_id;
  std::string item_id;  // the result's whole id
  std::uint32_t api_version = 1;
  std::string locale;
  std::string fallback_locale;
  PluginPreferences preferences;
};

struct EmptyStateRequest {
  std::string request_id;
  std::uint32_t api_version = 1;
  std::string command_id;
  std::string query;
  std::string locale;
  std::string fallback_locale;
  PluginPreferences preferences;
  SearchEngineSession session;
};

struct SearchEngineIconRequest {
  std::string request_id;
  std::string command_id;
  std::string locale;
  std::string fallback_locale;
  PluginPreferences preferences;
};

// The request objects handed to the handlers.
json::Value request_value(const InitializeRequest& request);
json::Value request_value(const QueryRequest& request);
json::Value request_value(const ExecuteRequest& request);
json::Value request_value(const DetailRequest& request);
json::Value request_value(const EmptyStateRequest& request);
json::Value request_value(const SearchEngineIconRequest& request);

}  // namespace vemra::plugin
