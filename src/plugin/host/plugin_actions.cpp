#include "plugin/host/plugin_actions.h"

#include "core/model/plugin_values.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/plugin_pool_p.h"
#include "plugin/protocol.h"

namespace vemra::plugin {
namespace {

constexpr std::string_view kContextMenuPrefix = "context-menu:";

// The handler's reply, bounded and checked while the state is held; runs on the pool. A state
// another call holds longer than a query may is not waited for.
Result<std::string> run_execute_handler(const ScriptPlugin& plugin, const json::Value& request,
                                        const std::string& request_id, const std::string& item_id,
                                        const std::string& action_id) {
  VEMRA_TRY_ASSIGN(std::shared_ptr<PluginVmCell> vm, plugin_vm_or_error(plugin.vm));
  VEMRA_TRY_ASSIGN(std::optional<PluginVmGuard> guard, vm->lock_for(kBusyStateWait));
  if (!guard) return Error(std::string(kPluginBusyMessage));
  VEMRA_TRY_ASSIGN(std::string reply, call_plugin_handler_within(guard->state(), kPluginActionBudget,
                                                                 PluginInterrupt::ActionTimedOut, "execute", request,
                                                                 item_id, action_id));
  VEMRA_TRY(decode_plugin_envelope(reply, request_id));
  return reply;
}

}  // namespace

Result<PluginActionRef> plugin_action_of_result(const SearchResult& result, std::string_view action_text) {
  if (action_text.starts_with(kContextMenuPrefix)) {
    const std::string_view entry_id = action_text.substr(kContextMenuPrefix.size());
    for (const Action& action : result.actions) {
      const auto* menu = action.get_if<Action::ContextMenu>();
      if (menu == nullptr || menu->action.id != entry_id) continue;
      if (const auto* plugin = menu->action.behavior.get_if<ContextMenuBehavior::Plugin>()) {
        return PluginActionRef{plugin->plugin_id, plugin->action_id};
      }
    }
  }
  for (const Action& action : result.actions) {
    const auto* plugin = action.get_if<Action::Plugin>();
    if (plugin != nullptr && plugin->action_id == action_text) {
      return PluginActionRef{plugin->plugin_id, std::string(action_text)};
    }
  }
  if (const std::optional<PluginIdParts> parts = split_plugin_id(result.id); parts && result.detail) {
    for (const DetailAction& action : result.detail->actions) {
      if (action.id == action_text) return PluginActionRef{std::string(parts->plugin_id), std::string(action_text)};
    }
  }
  return Error("result has no plugin action");
}

std::string plugin_action_item_id(std::string_view result_id, std::string_view plugin_id) {
  const std::string own = std::string(kPluginIdPrefix) + std::string(plugin_id) + ":";
  if (result_id.starts_with(own)) return std::string(result_id.substr(own.size()));
  const std::size_t colon = result_id.rfind(':');
  return std::string(colon == std::string_view::npos ? result_id : result_id.substr(colon + 1));
}

Result<ExecuteResponse> execute_plugin_action(const PluginHost& host, const SearchResult& result,
                                              std::string_view action_text) {
  VEMRA_TRY_ASSIGN(PluginActionRef ref, plugin_action_of_result(result, action_text));
  const std::string item_id = plugin_action_item_id(result.id, ref.plugin_id);
  const ScriptPlugin* plugin = nullptr;
  for (const ScriptPlugin& p : host.plugins) {
    if (p.manifest.id == ref.plugin_id) {
      plugin = &p;
      break;
    }
  }
  VEMRA_TRY(find_enabled_plugin(plugin, "plugin not found"));
  // Read once: a plugin disabled while its action runs still finishes it.
  if (!plugin->is_enabled()) return Error("plugin is disabled");

  ExecuteRequest request;
  request.request_id = next_request_id(method_info(PluginMethod::Execute).id_prefix);
  request.item_id = item_id;
  request.action_id = ref.action_id;
  request.api_version = plugin->manifest.api_version;
  request.locale = host.locale->get().value_or("en");
  request.preferences = current_plugin_preferences(*plugin);

  // On the pool, so that the job that asked waits no longer than the action's budget.
  std::function<Result<std::string>()> call = [plugin = *plugin, request = request_value(request),
                                               request_id = request.request_id, item_id,
                                               action_id = ref.action_id] {
    return run_execute_handler(plugin, request, request_id, item_id, action_id);
  };
  Result<std::string> reply = call_within(kPluginActionBudget, plugin->vm.get(), host.ending.get(), std::move(call),
                                          Result<std::string>(Error(std::string(kPluginBusyMessage))))
                                  .value_or(Error(std::string(interrupt_message(unanswered_call(host, PluginInterrupt::ActionTimedOut)))));
  if (!reply.ok() && reply.error().message() == kPluginBusyMessage) return std::move(reply).error();
  if (!reply.ok()) {
    mark_plugin_error(*plugin, "execute", reply.error());
    return std::move(reply).error();
  }
  mark_plugin_ready(*plugin, "execute");
  return decode_execute_response(*reply);
}

}  // namespace vemra::plugin
