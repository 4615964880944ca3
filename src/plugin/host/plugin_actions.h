// Running an action that belongs to a plugin: a plugin action of a result, a plugin entry of its
// context menu, or a button of its plugin detail view. The plugin's "execute" handler gets the
// request; its reply comes back trimmed and checked, and the plugin's status records the outcome.
#pragma once

#include <string>
#include <string_view>

#include "core/model/search_result.h"
#include "plugin/host/plugin_host.h"
#include "plugin/plugin_reply.h"
#include "utils/result.h"

namespace vemra::plugin {

// What the action text names on the result; comparisons are exact.
struct PluginActionRef {
  std::string plugin_id;
  std::string action_id;
  friend bool operator==(const PluginActionRef&, const PluginActionRef&) = default;
};

// The action text is a plugin action id, a detail action id, or "context-menu:" followed by the
// id of a context-menu entry. "result has no plugin action" when it names none.
Result<PluginActionRef> plugin_action_of_result(const SearchResult& result, std::string_view action_text);

// The item id sent with an action: the result id after "plugin:<plugin id>:", else the part
// after its last ":".
std::string plugin_action_item_id(std::string_view result_id, std::string_view plugin_id);

// The failure of an action or detail request for a plugin still busy with another one.
inline constexpr std::string_view kPluginBusyMessage = "plugin is busy with another request";

// Sends the plugin the "execute" request and waits for its handler, at most its budget (then
// "plugin action timed out"): call it on a background job, never on the window's thread. A
// plugin still busy with another request refuses it (kPluginBusyMessage).
Result<ExecuteResponse> execute_plugin_action(const PluginHost& host, const SearchResult& result,
                                              std::string_view action_text);

}  // namespace vemra::plugin
