#include "plugin/plugin_reply.h"

#include "core/model/model_json.h"
#include "core/model/plugin_values_json.h"
#include "plugin/protocol.h"
#include "plugin/protocol_bounds_p.h"
#include "utils/utf8.h"

namespace vemra::plugin {

using json::field;

namespace {

constexpr std::string_view kPayloadContext = "decode plugin response payload";

struct ItemsCodec {
  static Status from_tree(json::Value& v, std::vector<PluginItem>& out) {
    VEMRA_TRY_ASSIGN(out, decode_plugin_items(std::move(v)));
    return {};
  }
};

// Keeps the first `chars` Unicode scalar values of valid UTF-8 text.
template <class T>
Result<T> read_payload(json::Value value) {
  return json::from_value<T>(std::move(value)).context(std::string(kPayloadContext));
}

}  // namespace

const json::RecordDesc<QueryResponse>& json_descriptor(json::Tag<QueryResponse>) {
  using R = QueryResponse;
  static const auto d = json::record<R>("QueryResponse", field<&R::request_id>("request_id").default_value(std::nullopt),
                                        field<&R::items, ItemsCodec>("items").defaulted(),
                                        field<&R::error>("error").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<EmptyStateResponse>& json_descriptor(json::Tag<EmptyStateResponse>) {
  using R = EmptyStateResponse;
  static const auto d = json::record<R>(
      "EmptyStateResponse", field<&R::request_id>("request_id").default_value(std::nullopt),
      field<&R::title>("title").defaulted(), field<&R::description>("description").defaulted(),
      field<&R::icon>("icon").default_value(std::nullopt), field<&R::detail>("detail").default_value(std::nullopt),
      field<&R::error>("error").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<DetailResponse>& json_descriptor(json::Tag<DetailResponse>) {
  using R = DetailResponse;
  static const auto d = json::record<R>("DetailResponse", field<&R::request_id>("request_id").default_value(std::nullopt),
                                        field<&R::error>("error").default_value(std::nullopt),
                                        field<&R::detail>("detail").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<SearchEngineIconResponse>& json_descriptor(json::Tag<SearchEngineIconResponse>) {
  using R = SearchEngineIconResponse;
  static const auto d = json::record<R>(
      "SearchEngineIconResponse", field<&R::request_id>("request_id").default_value(std::nullopt),
      field<&R::error>("error").default_value(std::nullopt), field<&R::icon>("icon").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<ExecuteResponse>& json_descriptor(json::Tag<ExecuteResponse>) {
  using R = ExecuteResponse;
  static const auto d = json::record<R>(
      "ExecuteResponse", field<&R::request_id>("request_id").default_value(std::nullopt),
      field<&R::error>("error").default_value(std::nullopt), field<&R::title>("title").default_value(std::nullopt),
      field<&R::subtitle>("subtitle").default_value(std::nullopt));
  return d;
}

std::string plugin_message(std::string_view text) { return cut_to_bytes(text, kPluginMessageBytes); }

std::string plugin_error_text(const PluginError& error) {
  return plugin_message("plugin error [" + error.code + "]: " + error.message);
}

std::string detail_error_text(const PluginError& error) { return plugin_message(error.code + ": " + error.message); }

Result<json::Value> read_bounded_reply(std::string_view text, std::size_t cap, std::string_view parse_context) {
  if (text.size() > cap) return Error("plugin response exceeds " + std::to_string(cap) + " bytes");
  // The bytes parser also refuses text that is not UTF-8, which no record could hold.
  VEMRA_TRY_ASSIGN(json::Value value, json::parse_bytes(text).context(std::string(parse_context)));
  VEMRA_TRY(validate_plugin_json(value));
  return value;
}

Status check_response_request_id(const std::optional<std::string>& received, std::string_view sent) {
  if (!received || *received == sent) return {};
  return Error(plugin_message("plugin response request_id mismatch: expected " + std::string(sent) + ", got " + *received));
}

Result<PluginError> decode_plugin_error(json::Value value) { return json::from_value<PluginError>(std::move(value)); }

Result<std::vector<PluginItem>> decode_plugin_items(json::Value value) {
  if (value.is_object() && value.as_object().empty()) return std::vector<PluginItem>{};
  if (!value.is_array()) return Error("expected plugin items array, got " + std::string(json_kind_word(value)));
  const std::size_t n = value.as_array().size();
  if (n > kMaxPluginItems) {
    return Error("plugin returned too many items (" + std::to_string(n) + "; limit " +
                 std::to_string(kMaxPluginItems) + ")");
  }
  return collect_plugin_items(std::move(value.as_array()));
}

Status decode_plugin_envelope(std::string_view text, std::string_view sent_request_id) {
  VEMRA_TRY_ASSIGN(json::Value value, read_bounded_reply(text, kSmallReplyCap, "decode plugin response envelope"));
  if (!value.is_object()) return {};
  if (const json::Value* id = value.find("request_id"); id != nullptr && id->is_string()) {
    VEMRA_TRY(check_response_request_id(id->as_string(), sent_request_id));
  }
  if (json::Value* error = value.find("error"); error != nullptr) {
    VEMRA_TRY_ASSIGN(PluginError record, decode_plugin_error(std::move(*error)).context("decode plugin error"));
    return Error(plugin_error_text(record));
  }
  return {};
}

Result<std::vector<PluginItem>> decode_query_response(std::string_view text, std::string_view sent_request_id) {
  VEMRA_TRY_ASSIGN(json::Value value, read_bounded_reply(text, kLargeReplyCap).context("decode plugin response"));
  VEMRA_TRY_ASSIGN(QueryResponse reply, read_payload<QueryResponse>(std::move(value)));
  VEMRA_TRY(check_response_request_id(reply.request_id, sent_request_id));
  if (reply.error) return Error(plugin_error_text(*reply.error));
  return std::move(reply.items);
}

Result<EmptyStateResponse> decode_empty_state_response(std::string_view text) {
  VEMRA_TRY_ASSIGN(json::Value value, read_bounded_reply(text, kSmallReplyCap));
  return read_payload<EmptyStateResponse>(std::move(value));
}

Result<DetailResponse> decode_detail_response(std::string_view text, std::string_view sent_request_id) {
  VEMRA_TRY_ASSIGN(json::Value value,
                   read_bounded_reply(text, kLargeReplyCap).context("decode plugin detail response"));
  VEMRA_TRY_ASSIGN(DetailResponse reply, read_payload<DetailResponse>(std::move(value)));
  if (reply.error) return Error(detail_error_text(*reply.error));
  if (reply.request_id != sent_request_id) return Error("plugin detail response request id mismatch");
  return reply;
}

Result<SearchEngineIconResponse> decode_search_engine_icon_response(std::string_view text) {
  VEMRA_TRY_ASSIGN(json::Value value, read_bounded_reply(text, kSmallReplyCap));
  return read_payload<SearchEngineIconResponse>(std::move(value));
}

Result<ExecuteResponse> decode_execute_response(std::string_view text) {
  constexpr std::string_view kContext = "decode plugin execute response";
  // The envelope has bounded this text already; bounding it again keeps the reader safe alone.
  VEMRA_TRY_ASSIGN(json::Value value, read_bounded_reply(text, kSmallReplyCap).context(std::string(kContext)));
  if (value.is_object()) {
    for (std::string_view key : {std::string_view("title"), std::string_view("subtitle")}) {
      if (json::Value* member = value.find(key); member != nullptr && member->is_string()) {
        truncate_chars(member->as_string(), kExecuteTextChars);
      }
    }
  }
  // Encoding into memory cannot fail.
  const std::string bounded = json::value_to_compact(value);
  return json::read_bytes<ExecuteResponse>(bounded).context(std::string(kContext));
}

}  // namespace vemra::plugin
