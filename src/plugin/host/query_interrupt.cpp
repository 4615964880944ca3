// The per-thread interrupt slot of plugin queries: queries running in parallel on different
// threads never see each other's contexts.
#include <optional>

#include <lua.hpp>

#include "plugin/host/plugin_query.h"
#include "plugin/host/runtime_context.h"

namespace vemra::plugin {
namespace {

thread_local std::optional<PluginQueryContext> current_query_context;
// The context in the slot is a plugin's start budget, not a query.
thread_local bool current_is_start = false;

// Pushes the pending interrupt's message; false when there is none. The message text is gone
// before the caller raises it.
bool push_pending_interrupt(lua_State* L) {
  const std::optional<std::string> message = check_plugin_query_interrupt();
  if (!message) return false;
  lua_pushlstring(L, message->data(), message->size());
  return true;
}

// Raises the pending interrupt, if any, on the calling Lua thread and keeps raising it there at
// every instruction; returns when there is none.
void raise_pending_interrupt(lua_State* L) {
  if (!push_pending_interrupt(L)) return;
  lua_sethook(L, plugin_query_hook, LUA_MASKCOUNT, 1);
  lua_error(L);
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

void guard_field(lua_State* L, int table, const char* name, lua_CFunction guard) {
  lua_getfield(L, table, name);
  lua_pushcclosure(L, guard, 1);
  lua_setfield(L, table, name);
}

}  // namespace

ScopedQueryContext::ScopedQueryContext(PluginQueryContext context)
    : previous_(std::move(current_query_context)), previous_start_(current_is_start) {
  current_query_context = std::move(context);
  current_is_start = false;
}

ScopedQueryContext::~ScopedQueryContext() {
  current_query_context = std::move(previous_);
  current_is_start = previous_start_;
}

ScopedStartBudget::ScopedStartBudget(std::chrono::nanoseconds budget)
    : context_(PluginQueryContext{.start_generation = 0,
                                  .query_generation = nullptr,
                                  .timeout = budget,
                                  .started = std::chrono::steady_clock::now()}) {
  current_is_start = true;
}

ScopedStartBudget::~ScopedStartBudget() = default;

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
    return std::string(current_is_start ? kInitializationTimedOut : kQueryTimedOut);
  }
  return std::nullopt;
}

void clear_query_deadline() {
  // A plugin's start budget holds whatever the plugin calls: start-up waits for it.
  if (current_query_context && !current_is_start) current_query_context->timeout.reset();
}

bool is_query_interrupt_error(const Error& error) {
  const std::string& message = error.message();
  return message.find(kQueryCancelled) != std::string::npos || message.find(kQueryTimedOut) != std::string::npos;
}

void install_coroutine_interrupt_guards(lua_State* L) {
  lua_pushglobaltable(L);
  guard_field(L, lua_gettop(L), "xpcall", guarded_xpcall);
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
