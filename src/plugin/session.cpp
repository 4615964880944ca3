/*
 * Turns an engine session's state and the recorded searches into the JSON values a plugin request
 * carries, copying the texts and keeping the history's order.
 */
#include "plugin/session_p.h"

namespace vemra::plugin {

json::Value session_state_value(const SearchEngineSession& session) {
  json::Object state;
  for (const auto& [key, value] : session.state) state.set(key, json::Value(value));
  return json::Value(std::move(state));
}

json::Value session_state_value(const std::optional<SearchEngineSession>& session) {
  // No session gives null, which a plugin can tell from an open session without state: that gives
  // an empty object.
  if (!session) return json::Value();
  return session_state_value(*session);
}

json::Value search_history_value(const std::vector<EngineSearchRecord>& history) {
  json::Array out;
  out.reserve(history.size());
  for (const EngineSearchRecord& record : history) {
    json::Object entry;
    entry.set("query", json::Value(record.query));
    entry.set("result_id", json::Value(record.result_id));
    out.emplace_back(std::move(entry));
  }
  return json::Value(std::move(out));
}

}  // namespace vemra::plugin
