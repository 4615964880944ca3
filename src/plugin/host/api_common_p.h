// What every scripting function shares: argument conversion in the Lua binding's own terms
// ("bad argument #n to 'name' (...)"), the permission gate, and the step that turns a failure
// value into a Lua error.
//
// Lua is built as C++, so a Lua error raised inside a function (a refused allocation, the
// interrupt) unwinds through the function's C++ objects and runs their destructors. A function
// converts its arguments, checks its permission and does the rest in a body run through
// `run_scripting_body`, which turns the body's failure value into a Lua error.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "plugin/host/runtime_context.h"
#include "plugin/manifest.h"
#include "utils/result.h"

namespace vemra::plugin {

// A string argument: a Lua string or number (in its Lua text form) holding valid UTF-8. The
// view stays valid while the argument is on the stack.
std::string_view check_text_arg(lua_State* L, int arg);
// The same, or none for nil or a missing argument.
std::optional<std::string_view> optional_text_arg(lua_State* L, int arg);
// A whole number: an integer from 0, a float above -1 and below 2^64 (fraction dropped), or a
// string Lua reads as one of those; none for nil or a missing argument.
std::optional<std::uint64_t> optional_whole_arg(lua_State* L, int arg);
void check_table_arg(lua_State* L, int arg);
void check_function_arg(lua_State* L, int arg);

// "bad argument #<arg> to '<function>' (<problem>)", raised without a position prefix so that
// the text starts with "bad argument #".
[[noreturn]] void raise_argument_error(lua_State* L, int arg, const char* problem);
// Raises the message as it is.
[[noreturn]] void raise_message(lua_State* L, const char* message);

// Raises "plugin permission required: <name>" unless the state's plugin was granted it.
void require_permission(lua_State* L, PluginPermission permission);

// Pushes the text, or nil for none.
void push_optional_text(lua_State* L, const std::optional<std::string_view>& text);

// The message a failure leaves in Lua: the whole chain, so the cause travels with it, starting
// with the outermost message.
inline std::string scripting_error_text(const Error& error) { return error.chain(); }

namespace detail {
// Not noexcept: a Lua error raised in the body passes through to the protected call that
// catches it (it is no std::exception).
template <class Body>
int call_body(lua_State* L, Body& body) {
  try {
    Result<int> pushed = body();
    if (pushed.ok()) return pushed.value();
    const std::string text = scripting_error_text(pushed.error());
    lua_pushlstring(L, text.data(), text.size());
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  }
  return -1;
}
}  // namespace detail

// Runs `body` (which pushes its results and answers how many) and raises its failure.
template <class Body>
int run_scripting_body(lua_State* L, Body&& body) {
  const int pushed = detail::call_body(L, body);
  if (pushed < 0) return lua_error(L);
  return pushed;
}

}  // namespace vemra::plugin
