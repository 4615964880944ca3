#include "core/model/plugin_values.h"

#include <utility>

#include "utils/text.h"

namespace vemra {

std::optional<PluginIdParts> split_plugin_id(std::string_view id) {
  if (!id.starts_with(kPluginIdPrefix)) return std::nullopt;
  const std::string_view rest = id.substr(kPluginIdPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return PluginIdParts{rest.substr(0, colon), rest.substr(colon + 1)};
}

SessionMode parse_command_mode(std::string_view word) {
  const std::string folded = ascii_lower(trim(word));
  if (folded == "search") return SessionMode::Search;
  if (folded == "panel") return SessionMode::Panel;
  return SessionMode::Execute;
}

void apply_session_updates(std::map<std::string, std::string>& state,
                           const std::map<std::string, std::string>& updates) {
  for (const auto& [key, value] : updates) {
    if (value.empty()) {
      state.erase(key);
    } else {
      state.insert_or_assign(key, value);
    }
  }
}

SearchEngineSession with_session_updates(SearchEngineSession session,
                                         const std::map<std::string, std::string>& updates) {
  apply_session_updates(session.state, updates);
  return session;
}

}  // namespace vemra
