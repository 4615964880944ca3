#include "plugin/plugin_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/protocol.h"

namespace vemra::plugin {
namespace {

std::string error_chain(const Status& s) { return s.ok() ? "" : s.error().chain(); }
template <class T>
std::string error_chain(const Result<T>& r) {
  return r.ok() ? "" : r.error().chain();
}

std::string items_json(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "{}" : ",{}";
  return out + "]";
}

TEST(PluginReplyTest, QueryReplies) {
  struct Case {
    std::string reply;
    std::size_t items;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"{}", 0, ""},
      {R"({"items": {}})", 0, ""},
      {R"({"request_id": "query-5", "items": [{"id": "a"}]})", 1, ""},
      {R"(["query-5", [{"id": "a"}, {"id": "b"}], null])", 2, ""},
      {R"({"items": )" + items_json(512) + "}", 512, ""},
      {R"({"items": )" + items_json(513) + "}", 0,
       "decode plugin response payload: plugin returned too many items (513; limit 512)"},
      {R"({"items": "x"})", 0, "decode plugin response payload: expected plugin items array, got string"},
      {R"({"items": null})", 0, "decode plugin response payload: expected plugin items array, got null"},
      {R"({"items": [{}, {}, {"title": 4}]})", 0,
       "decode plugin response payload: invalid type: integer `4`, expected a string"},
      {R"(["query-5", [], null, 1])", 0,
       "decode plugin response payload: invalid length 4, expected fewer elements in array"},
      {R"("text")", 0, R"(decode plugin response payload: invalid type: string "text", expected struct QueryResponse)"},
      {R"({"request_id": "query-4"})", 0, "plugin response request_id mismatch: expected query-5, got query-4"},
      {R"({"request_id": "query-5", "error": {"code": "E1", "message": "broken"}})", 0,
       "plugin error [E1]: broken"},
      {R"({"error": ["E2", "down"], "items": [{}]})", 0, "plugin error [E2]: down"},
      {R"({"error": {"code": "E1"}})", 0, "decode plugin response payload: missing field `message`"},
      {R"({"request_id": null, "error": null})", 0, ""},
      {"{", 0, "decode plugin response: decode plugin response: EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto read = decode_query_response(c.reply, "query-5");
    EXPECT_EQ(error_chain(read), c.error) << c.reply.substr(0, 80);
    if (read.ok()) {
      EXPECT_EQ(read->size(), c.items) << c.reply.substr(0, 80);
    }
  }
}

TEST(PluginReplyTest, ReplyTextIsCappedPerMethod) {
  const auto padded = [](std::size_t bytes) {
    std::string text = "{}";
    text.resize(bytes, ' ');
    return text;
  };
  EXPECT_EQ(error_chain(decode_plugin_envelope(padded(kSmallReplyCap), "execute-1")), "");
  EXPECT_EQ(error_chain(decode_plugin_envelope(padded(kSmallReplyCap + 1), "execute-1")),
            "plugin response exceeds 524288 bytes");
  EXPECT_EQ(error_chain(decode_empty_state_response(padded(kSmallReplyCap + 1))), "plugin response exceeds 524288 bytes");
  EXPECT_EQ(error_chain(decode_search_engine_icon_response(padded(kSmallReplyCap + 1))),
            "plugin response exceeds 524288 bytes");
  EXPECT_EQ(error_chain(decode_query_response(padded(kLargeReplyCap), "query-1")), "");
  EXPECT_EQ(error_chain(decode_query_response(padded(kLargeReplyCap + 1), "query-1")),
            "decode plugin response: plugin response exceeds 8388608 bytes");
  EXPECT_EQ(error_chain(decode_detail_response(padded(kLargeReplyCap + 1), "detail-1")),
            "decode plugin detail response: plugin response exceeds 8388608 bytes");
  EXPECT_EQ(method_info(PluginMethod::Initialize).reply_cap, kSmallReplyCap);
  EXPECT_EQ(method_info(PluginMethod::Detail).reply_cap, kLargeReplyCap);
  EXPECT_EQ(error_chain(check_handler_result_size("query", kHandlerResultCap)), "");
  EXPECT_EQ(error_chain(check_handler_result_size("query", kHandlerResultCap + 1)),
            "plugin query response exceeds 8388608 bytes");
}

TEST(PluginReplyTest, RepliesAreBoundedAfterParsing) {
  const std::string deep = std::string(34, '[') + std::string(34, ']');
  EXPECT_EQ(error_chain(decode_plugin_envelope(deep, "initialize-1")), "plugin response nesting exceeds 32 levels");
  EXPECT_EQ(error_chain(read_bounded_reply("\"\xFF\"", 100)).substr(0, 23), "decode plugin response:");
}

TEST(PluginReplyTest, Envelopes) {
  struct Case {
    std::string reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"("done")", ""},
      {"[1, 2]", ""},
      {"{}", ""},
      {R"({"request_id": 7})", ""},
      {R"({"request_id": "execute-12"})", ""},
      {R"({"request_id": "query-9"})", "plugin response request_id mismatch: expected execute-12, got query-9"},
      {R"({"error": {"code": "E", "message": "m"}})", "plugin error [E]: m"},
      {R"({"error": null})", "decode plugin error: invalid type: null, expected struct PluginError"},
      {R"({"error": ["E"]})", "decode plugin error: invalid length 1, expected struct PluginError with 2 elements"},
      {R"({"request_id": "x", "error": ["E", "m"]})", "plugin response request_id mismatch: expected execute-12, got x"},
      {"{", "decode plugin response envelope: EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_chain(decode_plugin_envelope(c.reply, "execute-12")), c.error) << c.reply;
  }
}

TEST(PluginReplyTest, DetailReplies) {
  struct Case {
    std::string reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"null", "decode plugin response payload: invalid type: null, expected struct DetailResponse"},
      {"{}", "plugin detail response request id mismatch"},
      {R"({"request_id": "detail-2", "detail": {"title": "T"}})", ""},
      {R"({"request_id": "detail-3", "detail": {}})", "plugin detail response request id mismatch"},
      {R"({"request_id": "detail-3", "error": {"code": "E", "message": "m"}})", "E: m"},
      {R"(["detail-2", null, {"title": "T"}])", ""},
      {R"({"request_id": "detail-2", "detail": {"blocks": [{"type": "chart"}]}})",
       "decode plugin response payload: unknown variant `chart`, expected one of `text`, `metric`, `icon`, `weather`, "
       "`markdown`, `image`, `code`, `table`, `link`, `loading`, `error`, `separator`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_chain(decode_detail_response(c.reply, "detail-2")), c.error) << c.reply;
  }
  auto read = decode_detail_response(R"({"request_id": "detail-2"})", "detail-2");
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->detail.has_value());
}

TEST(PluginReplyTest, EmptyStateAndIconReplies) {
  auto empty = decode_empty_state_response(
      R"({"request_id": "empty-state-3", "title": "Nothing yet", "icon": {"type": "named", "id": "n"}, "detail": null})");
  ASSERT_TRUE(empty.ok()) << empty.error().chain();
  EXPECT_EQ(empty->title, "Nothing yet");
  EXPECT_EQ(empty->description, "");
  EXPECT_EQ(empty->icon, IconRef{IconRef::Named{"n"}});
  EXPECT_EQ(error_chain(decode_empty_state_response(R"({"title": null})")),
            "decode plugin response payload: invalid type: null, expected a string");
  auto positional = decode_empty_state_response(R"(["empty-state-3", "T", "D", null, {"title": "V"}, null])");
  ASSERT_TRUE(positional.ok()) << positional.error().chain();
  EXPECT_EQ(positional->detail->title, "V");

  auto icon = decode_search_engine_icon_response(R"(["search-engine-icon-4", null, ["remote", "https://x/i.png"]])");
  ASSERT_TRUE(icon.ok()) << icon.error().chain();
  EXPECT_EQ(icon->icon, IconRef{IconRef::Remote{"https://x/i.png"}});
  EXPECT_EQ(error_chain(decode_search_engine_icon_response(R"({"icon": {"type": "svg"}})")),
            "decode plugin response payload: unknown variant `svg`, expected one of `resource`, `file`, `system`, "
            "`named`, `remote`");
}

TEST(PluginReplyTest, ExecuteRepliesCutTitlesToCharacters) {
  std::string long_title;
  for (int i = 0; i < 5000; ++i) long_title += "\xC3\xA9";  // é, two bytes each
  const std::string short_subtitle(4096, 's');
  auto read = decode_execute_response(R"({"title": ")" + long_title + R"(", "subtitle": ")" + short_subtitle +
                                      R"(", "request_id": "execute-1", "other": 1})");
  ASSERT_TRUE(read.ok()) << read.error().chain();
  EXPECT_EQ(read->title->size(), 4096u * 2);
  EXPECT_EQ(read->subtitle, short_subtitle);
  EXPECT_EQ(read->request_id, "execute-1");

  auto empty = decode_execute_response("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, ExecuteResponse{});
  std::string oversized = "{}";
  oversized.resize(kSmallReplyCap + 1, ' ');
  EXPECT_EQ(error_chain(decode_execute_response(oversized)),
            "decode plugin execute response: plugin response exceeds 524288 bytes");
  EXPECT_EQ(error_chain(decode_execute_response(R"({"title": 5})")),
            "decode plugin execute response: invalid type: integer `5`, expected a string at line 1 column 10");
}

TEST(PluginReplyTest, RequestIdEcho) {
  EXPECT_EQ(error_chain(check_response_request_id(std::nullopt, "query-1")), "");
  EXPECT_EQ(error_chain(check_response_request_id("query-1", "query-1")), "");
  EXPECT_EQ(error_chain(check_response_request_id("Query-1", "query-1")),
            "plugin response request_id mismatch: expected query-1, got Query-1");
}

}  // namespace
}  // namespace vemra::plugin
