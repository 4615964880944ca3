#include "plugin/host/plugin_detail_provider.h"

#include "plugin/host/plugin_results_p.h"
#include "plugin/host/plugin_actions.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/plugin_pool_p.h"
#include "plugin/plugin_reply.h"
#include "plugin/protocol.h"
#include "utils/json/json.h"
#include "utils/translation.h"

namespace vemra::plugin {
namespace {

constexpr std::string_view kDecodeContext = "decode plugin detail response";

// The reply checked in order: size, JSON, bounds, record; then its error, its echoed id and its
// view.
Result<PluginDetailView> read_detail_reply(std::string_view text, std::string_view request_id) {
  VEMRA_TRY_ASSIGN(json::Value value,
                   read_bounded_reply(text, kLargeReplyCap).context(std::string(kDecodeContext)));
  VEMRA_TRY_ASSIGN(DetailResponse response, json::from_value<DetailResponse>(std::move(value))
                                                .context("decode plugin response payload")
                                                .context(std::string(kDecodeContext)));
  if (response.error) return Error(detail_error_text(*response.error));
  if (response.request_id != request_id) return Error("plugin detail response request id mismatch");
  return detail_or_error(std::move(response));
}

// The handler's view; runs on the pool. A state another call holds longer than a query may is
// not waited for.
Result<DetailView> ask_detail(const ScriptPlugin& plugin, const DetailRequest& request, const std::string& item_id,
                              const std::string& language) {
  VEMRA_TRY_ASSIGN(std::shared_ptr<PluginVmCell> vm, plugin_vm_or_error(plugin.vm));
  VEMRA_TRY_ASSIGN(std::optional<PluginVmGuard> guard, vm->lock_for(kBusyStateWait));
  if (!guard) return Error(std::string(kPluginBusyMessage));
  VEMRA_TRY_ASSIGN(std::string reply,
                   call_plugin_handler_within(guard->state(), kPluginActionBudget, PluginInterrupt::DetailTimedOut,
                                              "detail", request_value(request), item_id));
  VEMRA_TRY_ASSIGN(PluginDetailView view, read_detail_reply(reply, request.request_id));
  return convert_plugin_detail_view(plugin.dir, std::move(view), language);
}

}  // namespace

Result<DetailView> load_plugin_detail(const PluginHost& host, const SearchResult& result, const std::string& language) {
  VEMRA_TRY_ASSIGN(const ScriptPlugin* plugin,
                   find_enabled_plugin(find_plugin_by_id(host, result.id), "plugin detail owner not found"));
  DetailRequest request;
  request.request_id = next_request_id(method_info(PluginMethod::Detail).id_prefix);
  request.item_id = result.id;
  request.api_version = plugin->manifest.api_version;
  request.locale = language;
  request.fallback_locale = plugin->manifest.default_locale;
  request.preferences = current_plugin_preferences(*plugin);

  VEMRA_TRY(plugin_vm_or_error(plugin->vm));
  // On the pool, so that the job that asked waits no longer than the detail's budget.
  std::function<Result<DetailView>()> call = [plugin = *plugin, request, item_id = result.id, language] {
    return ask_detail(plugin, request, item_id, language);
  };
  return call_within(kPluginActionBudget, plugin->vm.get(), host.ending.get(), std::move(call),
                     Result<DetailView>(Error(std::string(kPluginBusyMessage))))
      .value_or(Error(std::string(interrupt_message(unanswered_call(host, PluginInterrupt::DetailTimedOut)))));
}

DetailView plugin_detail_fallback(const std::string& language) {
  std::string title(lookup_translation(language, "", "Preview unavailable").value_or("Preview unavailable"));
  DetailView view;
  view.blocks.push_back(DetailBlock{DetailBlock::Error{title, std::nullopt}});
  view.title = std::move(title);
  return view;
}

bool PluginDetailProvider::owns_result_detail(const SearchResult& result) {
  const ScriptPlugin* plugin = find_plugin_by_id(host_, result.id);
  return plugin != nullptr && plugin->has_detail_handler;
}

std::optional<DetailView> PluginDetailProvider::immediate_detail(const SearchResult& /*result*/,
                                                                 const std::string& /*language*/) {
  return std::nullopt;
}

Result<DetailView> PluginDetailProvider::load_plugin_detail(const SearchResult& result, const std::string& language) {
  return plugin::load_plugin_detail(host_, result, language);
}

DetailView PluginDetailProvider::plugin_detail_fallback(const SearchResult& /*result*/, const std::string& language) {
  return plugin::plugin_detail_fallback(language);
}

std::vector<std::shared_ptr<engine::DetailProvider>> plugin_detail_providers(const PluginHost& host) {
  return {std::make_shared<PluginDetailProvider>(host)};
}

}  // namespace vemra::plugin
