// The per-thread interrupt slot of plugin queries: queries running in parallel on different
// threads never see each other's contexts.
#include <optional>

#include "plugin/host/plugin_query.h"
#include "plugin/host/runtime_context.h"

namespace vemra::plugin {
namespace {

thread_local std::optional<PluginQueryContext> current_query_context;

}  // namespace

ScopedQueryContext::ScopedQueryContext(PluginQueryContext context) : previous_(std::move(current_query_context)) {
  current_query_context = std::move(context);
}

ScopedQueryContext::~ScopedQueryContext() { current_query_context = std::move(previous_); }

std::optional<std::string> check_plugin_query_interrupt() {
  const auto& context = current_query_context;
  if (!context) return std::nullopt;
  // The generation comes first: a superseded query is cancelled even when it is also late.
  if (context->query_generation &&
      context->query_generation->load(std::memory_order_acquire) != context->start_generation) {
    return std::string(kQueryCancelled);
  }
  if (context->timeout && context->started &&
      std::chrono::steady_clock::now() - *context->started >= *context->timeout) {
    return std::string(kQueryTimedOut);
  }
  return std::nullopt;
}

void clear_query_deadline() {
  if (current_query_context) current_query_context->timeout.reset();
}

bool is_query_interrupt_error(const Error& error) {
  const std::string& message = error.message();
  return message.find(kQueryCancelled) != std::string::npos || message.find(kQueryTimedOut) != std::string::npos;
}

}  // namespace vemra::plugin
