// The per-thread interrupt slot of plugin queries: queries running in parallel on different
// threads never see each other's contexts.
#include <algorithm>
#include <optional>

#include <lua.hpp>

#include "plugin/host/query_interrupt_p.h"

#include <atomic>

#include "plugin/host/runtime_context.h"
#include "utils/thread_scratch.h"

namespace vemra::plugin {
namespace {

// The hook has only the Lua state, and a state is held by one thread for a whole call: the
// call's context lives in that thread's slot.
std::optional<InterruptSlot>& current_slot() { return thread_scratch<std::optional<InterruptSlot>>(); }

// Pushes the pending interrupt's message; false when there is none.
bool push_pending_interrupt(lua_State* L) {
  const std::optional<PluginInterrupt> interrupt = check_plugin_interrupt(L);
  if (!interrupt) return false;
  const std::string_view message = interrupt_message(*interrupt);
  lua_pushlstring(L, message.data(), message.size());
  return true;
}

// An error raised by the hook leaves hooks off until a protected call catches it, and Lua runs
// two kinds of plugin code before that: xpcall's message handler and the to-be-closed
// variables of a coroutine that the error ended. Neither may run then, or it could loop for ever.

// coroutine.resume (upvalue 1; also coroutine.close): a coroutine stopped by the interrupt stops
// its resumer too.
int guarded_resume(lua_State* L) {
  raise_pending_interrupt(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  raise_pending_interrupt(L);
  return lua_gettop(L);
}

// The function coroutine.wrap returns (upvalue 1: the coroutine). Unlike Lua's own it does not
// close a coroutine that failed.
int wrapped_coroutine(lua_State* L) {
  raise_pending_interrupt(L);
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  const int nargs = lua_gettop(L);
  if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) return luaL_error(L, "cannot resume dead coroutine");
  if (!lua_checkstack(co, nargs)) return luaL_error(L, "too many arguments to resume");
  lua_xmove(L, co, nargs);
  int nresults = 0;
  const int status = lua_resume(co, L, nargs, &nresults);
  if (status == LUA_OK || status == LUA_YIELD) {
    if (!lua_checkstack(L, nresults + 1)) {
      lua_pop(co, nresults);
      return luaL_error(L, "too many results to resume");
    }
    lua_xmove(co, L, nresults);
    raise_pending_interrupt(L);
    return nresults;
  }
  lua_xmove(co, L, 1);
  raise_pending_interrupt(L);
  if (lua_type(L, -1) == LUA_TSTRING) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int guarded_wrap(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  lua_pushcclosure(L, wrapped_coroutine, 1);
  return 1;
}

// coroutine.close (upvalue 1): a coroutine that failed keeps its to-be-closed variables.
int guarded_close(lua_State* L) {
  raise_pending_interrupt(L);
  lua_State* co = lua_tothread(L, 1);
  if (co != nullptr && co != L) {
    const int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) {
      lua_pushboolean(L, 0);
      lua_pushvalue(co, -1);
      lua_xmove(co, L, 1);
      return 2;
    }
  }
  return guarded_resume(L);  // the same call of the original, here coroutine.close
}

// xpcall's message handler (upvalue 1: the plugin's): skipped while the interrupt is pending.
int guarded_message_handler(lua_State* L) {
  if (push_pending_interrupt(L)) return 1;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

int finish_xpcall(lua_State* L, int /*status*/, lua_KContext /*context*/) { return lua_gettop(L); }

// xpcall (upvalue 1) with the message handler guarded.
int guarded_xpcall(lua_State* L) {
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, guarded_message_handler, 1);
  lua_replace(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, finish_xpcall);
  return finish_xpcall(L, LUA_OK, 0);
}

// collectgarbage (upvalue 1): a full collection of a large heap runs long in one call.
int guarded_collectgarbage(lua_State* L) {
  raise_pending_interrupt(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void guard_field(lua_State* L, int table, const char* name, lua_CFunction guard) {
  lua_getfield(L, table, name);
  lua_pushcclosure(L, guard, 1);
  lua_setfield(L, table, name);
}

}  // namespace

void raise_pending_interrupt(lua_State* L) {
  if (!push_pending_interrupt(L)) return;
  lua_sethook(L, plugin_query_hook, LUA_MASKCOUNT, 1);
  lua_error(L);
}

void plugin_query_hook(lua_State* L, lua_Debug* /*ar*/) {
  bool interrupted = false;
  {
    // The message is on the Lua stack before lua_error unwinds past this frame.
    const std::optional<PluginInterrupt> interrupt = check_plugin_interrupt(L);
    if (interrupt) {
      // Lua restarts the count after each hook: without this a handler that catches the error
      // in a loop would run 10,000 more instructions each time, for ever.
      if (lua_gethookcount(L) != 1) lua_sethook(L, plugin_query_hook, LUA_MASKCOUNT, 1);
      const std::string_view message = interrupt_message(*interrupt);
      lua_pushlstring(L, message.data(), message.size());
      interrupted = true;
    } else if (lua_gethookcount(L) != kQueryHookInstructions) {
      // A coroutine left over from an interrupted call runs at the usual pace again.
      install_plugin_query_hook(L);
    }
  }
  if (interrupted) lua_error(L);
}

void install_plugin_query_hook(lua_State* L) {
  lua_sethook(L, plugin_query_hook, LUA_MASKCOUNT, kQueryHookInstructions);
}

ScopedQueryContext::ScopedQueryContext(PluginQueryContext context) : previous_(std::move(current_slot())) {
  current_slot() = InterruptSlot{
      .context = std::move(context), .cpu = std::nullopt, .fixed_timeout = std::nullopt, .raised = std::nullopt};
}

ScopedQueryContext::~ScopedQueryContext() { current_slot() = std::move(previous_); }

std::optional<PluginInterrupt> ScopedQueryContext::interrupted() const {
  return current_slot() ? current_slot()->raised : std::nullopt;
}

ScopedCallBudget::ScopedCallBudget(std::chrono::nanoseconds budget, PluginInterrupt on_timeout)
    : context_(PluginQueryContext{.query = std::nullopt, .timeout = budget, .started = std::chrono::steady_clock::now()}) {
  current_slot()->fixed_timeout = on_timeout;
}

ScopedCallBudget::~ScopedCallBudget() = default;

ScopedStartBudget::ScopedStartBudget(std::chrono::nanoseconds cpu_budget,
                                     std::optional<std::chrono::steady_clock::time_point> window_end) {
  if (current_slot() && current_slot()->fixed_timeout == PluginInterrupt::StartTimedOut) return;
  const auto now = std::chrono::steady_clock::now();
  const auto end = window_end.value_or(now + kPluginStartWindow);
  context_.emplace(PluginQueryContext{.query = std::nullopt,
                                      .timeout = std::max(std::chrono::nanoseconds::zero(),
                                                          std::chrono::nanoseconds(end - now)),
                                      .started = now});
  current_slot()->fixed_timeout = PluginInterrupt::StartTimedOut;
  current_slot()->cpu = CpuBudget{ThreadCpuClock::now(), cpu_budget};
}

ScopedStartBudget::~ScopedStartBudget() = default;

std::optional<PluginInterrupt> ScopedStartBudget::interrupted() const {
  if (!current_slot()) return std::nullopt;
  if (current_slot()->raised) return current_slot()->raised;
  return check_plugin_query_interrupt();
}

std::string_view interrupt_message(PluginInterrupt interrupt) {
  switch (interrupt) {
    case PluginInterrupt::Cancelled:
      return "plugin query cancelled";
    case PluginInterrupt::QueryTimedOut:
      return "plugin query timed out";
    case PluginInterrupt::StartTimedOut:
      return "plugin initialization timed out";
    case PluginInterrupt::ActionTimedOut:
      return "plugin action timed out";
    case PluginInterrupt::DetailTimedOut:
      return "plugin detail timed out";
    case PluginInterrupt::ProgramEnding:
      return "plugin stopped: the program is ending";
  }
  return "plugin query cancelled";
}

std::optional<PluginInterrupt> check_plugin_query_interrupt() {
  if (!current_slot()) return std::nullopt;
  InterruptSlot& slot = *current_slot();
  const PluginQueryContext& context = slot.context;
  std::optional<PluginInterrupt> found;
  // Validity comes first: an abandoned query is cancelled even when it is also late.
  if (context.query && !context.query->is_valid()) {
    found = PluginInterrupt::Cancelled;
  } else if (context.timeout && context.started &&
             std::chrono::steady_clock::now() - *context.started >= *context.timeout) {
    found = slot.fixed_timeout.value_or(PluginInterrupt::QueryTimedOut);
  } else if (slot.cpu && ThreadCpuClock::now() - slot.cpu->started >= slot.cpu->budget) {
    found = slot.fixed_timeout.value_or(PluginInterrupt::QueryTimedOut);
  }
  if (found && !slot.raised) slot.raised = found;
  return found;
}

std::optional<PluginInterrupt> check_plugin_interrupt(lua_State* L) {
  const std::shared_ptr<const PluginServices>& services = runtime_context(L).services;
  if (services && services->ending && services->ending->load(std::memory_order_relaxed)) {
    if (current_slot() && !current_slot()->raised) current_slot()->raised = PluginInterrupt::ProgramEnding;
    return PluginInterrupt::ProgramEnding;
  }
  return check_plugin_query_interrupt();
}

void clear_query_deadline() {
  // A fixed budget holds whatever the plugin calls: its caller waits for it.
  if (current_slot() && !current_slot()->fixed_timeout) current_slot()->context.timeout.reset();
}

bool plugin_interrupt_pending(const std::atomic<bool>* ending, bool read_clock) {
  if (ending != nullptr && ending->load(std::memory_order_relaxed)) {
    if (current_slot() && !current_slot()->raised) current_slot()->raised = PluginInterrupt::ProgramEnding;
    return true;
  }
  if (!current_slot()) return false;
  if (current_slot()->raised) return true;
  if (read_clock) return check_plugin_query_interrupt().has_value();
  const PluginQueryContext& context = current_slot()->context;
  if (context.query && !context.query->is_valid()) current_slot()->raised = PluginInterrupt::Cancelled;
  return current_slot()->raised.has_value();
}

void install_interrupt_guards(lua_State* L) {
  lua_pushglobaltable(L);
  guard_field(L, lua_gettop(L), "xpcall", guarded_xpcall);
  guard_field(L, lua_gettop(L), "collectgarbage", guarded_collectgarbage);
  lua_pop(L, 1);
  lua_getglobal(L, LUA_COLIBNAME);
  const int coroutine = lua_gettop(L);
  guard_field(L, coroutine, "resume", guarded_resume);
  guard_field(L, coroutine, "close", guarded_close);
  lua_pushcfunction(L, guarded_wrap);
  lua_setfield(L, coroutine, "wrap");
  lua_pop(L, 1);
}

}  // namespace vemra::plugin
