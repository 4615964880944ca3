#include "plugin/host/plugin_vm.h"

#include <cstdlib>
#include <cerrno>
#include <algorithm>
#include <exception>
#include <system_error>

#include <lua.hpp>

#include "plugin/host/api_common_p.h"
#include "plugin/host/plugin_memory_p.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/sandbox_p.h"
#include "plugin/host/scripting_p.h"
#include "plugin/plugin_reply.h"
#include "plugin/protocol.h"
#include "plugin/protocol_bounds_p.h"
#include "utils/bounded_read.h"
#include "utils/error_stream.h"
#include "utils/errors.h"
#include "utils/json/writer.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

// Runs `f(L)` as a protected call, so that a Lua error raised inside (out of memory, a raising
// metamethod) comes back as an error value; the error unwinds `f`'s C++ objects on its way.
template <class F>
Status protected_call(lua_State* L, F& f, int nresults) {
  struct Thunk {
    static int run(lua_State* L) {
      auto* fn = static_cast<F*>(lua_touserdata(L, 1));
      lua_remove(L, 1);
      return (*fn)(L);
    }
  };
  if (!lua_checkstack(L, 2)) return Error("Lua stack overflow");
  lua_pushcfunction(L, &Thunk::run);
  lua_pushlightuserdata(L, &f);
  ScopedGrowthRefusal refusing(L, true);
  if (lua_pcall(L, 1, nresults, 0) != LUA_OK) {
    Error error(lua_error_text(L, -1));
    lua_pop(L, 1);
    return error;
  }
  return {};
}

std::string handler_global(std::string_view event) { return "__vemra_" + std::string(event); }

int report_panic(lua_State* L) {
  write_error_line("[plugin] Lua panic: " + lua_error_text(L, -1) + "\n");
  return 0;
}

}  // namespace

// ---- the state and its lock ----

PluginVm::PluginVm(lua_State* L, std::unique_ptr<PluginRuntimeContext> context, std::unique_ptr<PluginMemory> memory)
    : context_(std::move(context)), memory_(std::move(memory)), L_(L) {}

std::size_t PluginVm::memory_used() const { return memory_ ? memory_->used : 0; }

PluginVm::~PluginVm() {
  if (L_ != nullptr) lua_close(L_);
}

PluginVmGuard::PluginVmGuard(PluginVmCell& cell, std::unique_lock<std::timed_mutex> lock)
    : cell_(&cell), lock_(std::move(lock)), exceptions_at_start_(std::uncaught_exceptions()) {}

PluginVmGuard::PluginVmGuard(PluginVmGuard&& other) noexcept
    : cell_(other.cell_), lock_(std::move(other.lock_)), exceptions_at_start_(other.exceptions_at_start_) {
  other.cell_ = nullptr;
}

PluginVmGuard::~PluginVmGuard() {
  // A holder that leaves by an exception may have left the state half-changed.
  if (cell_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
    cell_->poisoned_ = true;
  }
}

lua_State* PluginVmGuard::state() const { return cell_->vm_->state(); }
PluginVm& PluginVmGuard::vm() const { return *cell_->vm_; }
void PluginVmGuard::poison() {
  if (cell_ != nullptr) cell_->poisoned_ = true;
}

Error PluginVmCell::poisoned_error() { return errors::plugin_vm_lock_poisoned(); }

Result<PluginVmGuard> PluginVmCell::lock() {
  std::unique_lock lock(mutex_);
  if (poisoned_) return poisoned_error();
  return PluginVmGuard(*this, std::move(lock));
}

Result<std::optional<PluginVmGuard>> PluginVmCell::try_lock() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::optional<PluginVmGuard>();
  if (poisoned_) return poisoned_error();
  return std::optional<PluginVmGuard>(PluginVmGuard(*this, std::move(lock)));
}

Result<std::optional<PluginVmGuard>> PluginVmCell::lock_for(std::chrono::nanoseconds wait) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!lock.try_lock_for(wait)) return std::optional<PluginVmGuard>();
  if (poisoned_) return poisoned_error();
  return std::optional<PluginVmGuard>(PluginVmGuard(*this, std::move(lock)));
}

// ---- handlers ----

Result<bool> has_plugin_handler(lua_State* L, std::string_view event) {
  const std::string name = handler_global(event);
  const int top = lua_gettop(L);
  auto read = [&name](lua_State* S) {
    lua_getglobal(S, name.c_str());
    return 1;
  };
  VEMRA_TRY(protected_call(L, read, 1));
  const bool present = !lua_isnil(L, -1);
  lua_settop(L, top);
  return present;
}

Result<std::string> call_plugin_handler(lua_State* L, std::string_view event, const json::Value& request,
                                        const std::optional<std::string>& item_id,
                                        const std::optional<std::string>& action_id) {
  const int top = lua_gettop(L);
  struct Restore {
    lua_State* L;
    int top;
    ~Restore() { lua_settop(L, top); }
  } restore{L, top};

  const std::string name = handler_global(event);
  auto read = [&name](lua_State* S) {
    lua_getglobal(S, name.c_str());
    return 1;
  };
  const Error not_registered("plugin does not register " + std::string(event) + " handler");
  if (Status read_status = protected_call(L, read, 1); !read_status.ok()) {
    return Error(not_registered.message(), std::move(read_status).error());
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    return Error(not_registered.message(),
                 Error(std::string("error converting Lua ") + luaL_typename(L, -1) + " to function"));
  }

  // Arguments after the handler: the context table and what the event takes before it.
  const json::Value* request_ptr = &request;
  const char* query_text = "";
  std::size_t query_len = 0;
  if (const json::Value* q = request.find("query"); q != nullptr && q->is_string()) {
    query_text = q->as_string().data();
    query_len = q->as_string().size();
  }
  int nargs = 0;
  enum class Shape { ItemActionContext, ItemContext, QueryContext, Context } shape = Shape::Context;
  if (item_id && action_id) {
    shape = Shape::ItemActionContext;
  } else if (item_id && event == "detail") {
    shape = Shape::ItemContext;
  } else if (event == "query") {
    shape = Shape::QueryContext;
  }
  auto push_args = [&](lua_State* S) {
    int pushed = 0;
    switch (shape) {
      case Shape::ItemActionContext:
        lua_pushlstring(S, item_id->data(), item_id->size());
        lua_pushlstring(S, action_id->data(), action_id->size());
        pushed = 2;
        break;
      case Shape::ItemContext:
        lua_pushlstring(S, item_id->data(), item_id->size());
        pushed = 1;
        break;
      case Shape::QueryContext:
        lua_pushlstring(S, query_text, query_len);
        pushed = 1;
        break;
      case Shape::Context:
        break;
    }
    json_to_lua_value(S, *request_ptr);
    return pushed + 1;
  };
  switch (shape) {
    case Shape::ItemActionContext: nargs = 3; break;
    case Shape::ItemContext:
    case Shape::QueryContext: nargs = 2; break;
    case Shape::Context: nargs = 1; break;
  }
  VEMRA_TRY(protected_call(L, push_args, nargs));

  {
    ScopedGrowthRefusal refusing(L, true);
    if (lua_pcall(L, nargs, 1, 0) != LUA_OK) return Error(lua_error_text(L, -1));
  }

  json::Value reply = json::Value(json::Value::Object());
  if (!lua_isnil(L, -1)) {
    VEMRA_TRY(validate_callback_value(L, -1));
    VEMRA_TRY_ASSIGN(reply, lua_value_to_json(L, -1));
  }
  std::string text = json::value_to_compact(reply);
  VEMRA_TRY(check_handler_result_size(event, text.size()));
  VEMRA_TRY(validate_plugin_json(reply));
  return text;
}

// ---- start ----

namespace {

// start_plugin_vm's steps, within the start budget of the calling thread.
Result<std::unique_ptr<PluginVm>> build_and_run_state(const std::filesystem::path& plugin_dir,
                                                      const PluginManifest& manifest, std::string_view locale,
                                                      const json::Value& preferences,
                                                      std::shared_ptr<const PluginServices> services,
                                                      const ScopedStartBudget& budget) {
  VEMRA_TRY_ASSIGN(const std::string source, read_plugin_file(plugin_dir / manifest.entry_point, plugin_dir,
                                                              "plugin entry point", kEntryPointByteLimit));
  if (!is_valid_utf8(source)) return Error("invalid utf-8 sequence").context("plugin entry point is not UTF-8");
  std::error_code ec;
  const std::string folder = std::filesystem::canonical(plugin_dir, ec).string();
  if (ec) return Error::from_errno(ec.value()).context("read plugin folder " + plugin_dir.string());

  auto context = std::make_unique<PluginRuntimeContext>();
  context->plugin_id = manifest.id;
  context->plugin_dir = plugin_dir;
  context->storage_dir = plugin_storage_dir(manifest.id);
  context->locale = std::string(locale);
  context->fallback_locale = manifest.default_locale;
  context->services = services ? std::move(services) : std::make_shared<const PluginServices>();

  auto memory = std::make_unique<PluginMemory>();
  memory->limit = kPluginMemoryLimit;
  memory->ending = context->services->ending.get();
  memory->all_used = context->services->plugins_memory;
  memory->all_limit = kAllPluginsMemoryLimit;
  lua_State* L = lua_newstate(bounded_alloc, memory.get());
  if (L == nullptr) return Error("create Lua state: not enough memory");
  lua_atpanic(L, report_panic);
  install_plugin_query_hook(L);
  auto vm = std::make_unique<PluginVm>(L, std::move(context), std::move(memory));
  PluginRuntimeContext& ctx = vm->context();

  VEMRA_TRY(validate_plugin_json(preferences));

  for (std::size_t i = 0; i < std::size(kPluginPermissionNames); ++i) {
    ctx.permissions[i] = manifest_has_permission(manifest.permissions, kPluginPermissionNames[i]);
  }
  ctx.legacy_storage_dir = legacy_plugin_storage_dir(ctx.storage_dir);
  install_runtime_context(L, &ctx);

  auto build = [&ctx, &preferences, &folder](lua_State* S) {
    open_plugin_libraries(S, folder);
    install_scripting_interface(S);
    lua_pushlstring(S, ctx.locale.data(), ctx.locale.size());
    lua_setglobal(S, "__vemra_locale");
    lua_pushlstring(S, ctx.fallback_locale.data(), ctx.fallback_locale.size());
    lua_setglobal(S, "__vemra_fallback_locale");
    json_to_lua_value(S, preferences);
    lua_setglobal(S, "__vemra_preferences");
    return 0;
  };
  VEMRA_TRY(protected_call(L, build, 0));

  ScopedHookPace pace(L);
  {
    ScopedGrowthRefusal refusing(L, true);
    if (luaL_loadbufferx(L, source.data(), source.size(), manifest.entry_point.c_str(), "t") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
      Error error(lua_error_text(L, -1));
      lua_pop(L, 1);
      return error;
    }
  }
  // A chunk that waited in C past its budget returns normally: it is still late, and
  // "initialize" is not run.
  if (const auto late = budget.interrupted()) return Error(std::string(interrupt_message(*late)));

  InitializeRequest init;
  init.request_id = next_request_id(method_info(PluginMethod::Initialize).id_prefix);
  init.locale = std::string(locale);
  init.fallback_locale = manifest.default_locale;
  if (preferences.is_object()) {
    for (const auto& [key, value] : preferences.as_object()) init.preferences.emplace(key, value);
  }
  const json::Value request = request_value(init);
  VEMRA_TRY_ASSIGN(const bool has_initialize, has_plugin_handler(L, "initialize"));
  if (!has_initialize) return vm;
  VEMRA_TRY_ASSIGN(const std::string reply, call_plugin_handler(L, "initialize", request));
  if (const auto late = budget.interrupted()) return Error(std::string(interrupt_message(*late)));
  VEMRA_TRY(decode_plugin_envelope(reply, init.request_id));
  return vm;
}

}  // namespace

Result<std::unique_ptr<PluginVm>> start_plugin_vm(const std::filesystem::path& plugin_dir,
                                                  const PluginManifest& manifest, std::string_view locale,
                                                  const json::Value& preferences,
                                                  std::shared_ptr<const PluginServices> services) {
  // The whole start runs within the start budget (the caller's, when it set one). A start that
  // fails past it is late, whatever it failed with: the allocator refuses a late state's growth,
  // so its own error is mostly "not enough memory", and the plugin may have caught the interrupt.
  ScopedStartBudget budget;
  Result<std::unique_ptr<PluginVm>> vm = build_and_run_state(plugin_dir, manifest, locale, preferences,
                                                             std::move(services), budget);
  if (const auto late = budget.interrupted()) return Error(std::string(interrupt_message(*late)));
  return vm;
}

Result<std::string> call_plugin_handler_within(lua_State* L, std::chrono::nanoseconds budget,
                                               PluginInterrupt on_timeout, std::string_view event,
                                               const json::Value& request, const std::optional<std::string>& item_id,
                                               const std::optional<std::string>& action_id) {
  ScopedHookPace pace(L);
  ScopedCallBudget scope(budget, on_timeout);
  Result<std::string> reply = call_plugin_handler(L, event, request, item_id, action_id);
  if (const auto interrupted = scope.interrupted()) return Error(std::string(interrupt_message(*interrupted)));
  return reply;
}

}  // namespace vemra::plugin
