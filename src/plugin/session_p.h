// What a plugin sees of an open search-engine session: only its state, under a request's
// "session" key. The record and its updates live with the model (core/model/plugin_values.h).
#pragma once

#include <optional>
#include <vector>

#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "utils/json/value.h"

namespace vemra::plugin {

// One string member per state entry; null outside a session.
json::Value session_state_value(const std::optional<SearchEngineSession>& session);
json::Value session_state_value(const SearchEngineSession& session);
// The "search_history" of a query request: one {"query", "result_id"} object per search.
json::Value search_history_value(const std::vector<EngineSearchRecord>& history);

}  // namespace vemra::plugin
