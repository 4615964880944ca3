// Reading what a handler returned: the reply text is capped in bytes, parsed, bounded, read
// into its record, and the echoed request id and any error record are checked before the
// payload is used.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/icon.h"
#include "core/model/plugin_values.h"
#include "plugin/plugin_detail.h"
#include "plugin/plugin_item.h"
#include "utils/json/json.h"
#include "utils/result.h"

namespace vemra::plugin {

// The most items a query reply may hold.
inline constexpr std::size_t kMaxPluginItems = 512;
// Execute replies keep at most this many characters of "title" and "subtitle".
inline constexpr std::size_t kExecuteTextChars = 4096;
// The most bytes of one message the host keeps from a plugin (an error it raised or returned),
// and of one line it writes about a plugin: a plugin may raise a string as large as its memory,
// and a status or a log line that kept it would hold that much outside every plugin's bound.
inline constexpr std::size_t kPluginMessageBytes = 2048;
inline constexpr std::size_t kPluginLineBytes = 8192;

// Members are in the order of each record's array form.
struct QueryResponse {
  std::optional<std::string> request_id;
  std::vector<PluginItem> items;
  std::optional<PluginError> error;
  friend bool operator==(const QueryResponse&, const QueryResponse&) = default;
};

struct EmptyStateResponse {
  std::optional<std::string> request_id;
  std::string title;
  std::string description;
  std::optional<IconRef> icon;
  std::optional<PluginDetailView> detail;
  std::optional<PluginError> error;
  friend bool operator==(const EmptyStateResponse&, const EmptyStateResponse&) = default;
};

struct DetailResponse {
  std::optional<std::string> request_id;
  std::optional<PluginError> error;
  std::optional<PluginDetailView> detail;
  friend bool operator==(const DetailResponse&, const DetailResponse&) = default;
};

struct SearchEngineIconResponse {
  std::optional<std::string> request_id;
  std::optional<PluginError> error;
  std::optional<IconRef> icon;
  friend bool operator==(const SearchEngineIconResponse&, const SearchEngineIconResponse&) = default;
};

struct ExecuteResponse {
  std::optional<std::string> request_id;
  std::optional<PluginError> error;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  friend bool operator==(const ExecuteResponse&, const ExecuteResponse&) = default;
};

const json::RecordDesc<QueryResponse>& json_descriptor(json::Tag<QueryResponse>);
const json::RecordDesc<EmptyStateResponse>& json_descriptor(json::Tag<EmptyStateResponse>);
const json::RecordDesc<DetailResponse>& json_descriptor(json::Tag<DetailResponse>);
const json::RecordDesc<SearchEngineIconResponse>& json_descriptor(json::Tag<SearchEngineIconResponse>);
const json::RecordDesc<ExecuteResponse>& json_descriptor(json::Tag<ExecuteResponse>);

// A plugin's message as the host keeps it: at most kPluginMessageBytes, marked when cut.
std::string plugin_message(std::string_view text);

// "plugin error [<code>]: <message>" (query, initialize, execute).
std::string plugin_error_text(const PluginError& error);
// "<code>: <message>" (detail).
std::string detail_error_text(const PluginError& error);

// At most `cap` bytes, parsed (a syntax error under `parse_context`), then bounded.
Result<json::Value> read_bounded_reply(std::string_view text, std::size_t cap,
                                       std::string_view parse_context = "decode plugin response");
// An absent id passes, and so does one equal byte for byte to the sent one.
Status check_response_request_id(const std::optional<std::string>& received, std::string_view sent);
Result<PluginError> decode_plugin_error(json::Value value);
// An array of at most 512 items, or {} for none.
Result<std::vector<PluginItem>> decode_plugin_items(json::Value value);

// initialize and execute: the cap, the bounds, a string "request_id" and an "error" member.
Status decode_plugin_envelope(std::string_view text, std::string_view sent_request_id);
// query: the items of a reply whose request id and error passed.
Result<std::vector<PluginItem>> decode_query_response(std::string_view text, std::string_view sent_request_id);
// empty_state: the record; the caller checks the request id and the error.
Result<EmptyStateResponse> decode_empty_state_response(std::string_view text);
// detail: an error record fails first, then the request id must be the one sent.
Result<DetailResponse> decode_detail_response(std::string_view text, std::string_view sent_request_id);
// search_engine_icon: the record; the caller checks the request id, the error and the icon.
Result<SearchEngineIconResponse> decode_search_engine_icon_response(std::string_view text);
// execute, after decode_plugin_envelope passed: title and subtitle cut to 4,096 characters.
Result<ExecuteResponse> decode_execute_response(std::string_view text);

}  // namespace vemra::plugin
