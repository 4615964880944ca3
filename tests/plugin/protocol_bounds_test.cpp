#include "plugin/protocol_bounds_p.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <lua.hpp>

namespace vemra::plugin {
namespace {

std::string error_of(const Status& s) { return s.ok() ? "" : s.error().message(); }

json::Value nested_arrays(int levels, json::Value inner) {
  json::Value v = std::move(inner);
  for (int i = 0; i < levels; ++i) v = json::Value(json::Array{std::move(v)});
  return v;
}

json::Value nested_empty_arrays(int levels) {
  json::Value v = json::Value(json::Array{});
  for (int i = 1; i < levels; ++i) v = json::Value(json::Array{std::move(v)});
  return v;
}

TEST(ProtocolBoundsTest, JsonNesting) {
  EXPECT_EQ(error_of(validate_plugin_json(nested_empty_arrays(33))), "");
  EXPECT_EQ(error_of(validate_plugin_json(nested_empty_arrays(34))), "plugin response nesting exceeds 32 levels");
  EXPECT_EQ(error_of(validate_plugin_json(nested_arrays(33, json::Value(1)))),
            "plugin response nesting exceeds 32 levels");
}

TEST(ProtocolBoundsTest, JsonValueCount) {
  const auto array_of = [](std::size_t n) {
    json::Array a(n, json::Value(true));
    return json::Value(std::move(a));
  };
  // The root counts as one value.
  EXPECT_EQ(error_of(validate_plugin_json(array_of(19999))), "");
  EXPECT_EQ(error_of(validate_plugin_json(array_of(20000))), "plugin response contains too many JSON values");
  json::Object object;
  for (int i = 0; i < 19999; ++i) object.set("k" + std::to_string(i), json::Value());
  EXPECT_EQ(error_of(validate_plugin_json(json::Value(std::move(object)))), "");  // names are no values
}

TEST(ProtocolBoundsTest, JsonStringBytes) {
  const std::size_t limit = kMaxPluginStringBytes;
  json::Array exact{json::Value(std::string(limit - 10, 'a')), json::Value(std::string(10, 'b'))};
  EXPECT_EQ(error_of(validate_plugin_json(json::Value(exact))), "");
  exact.emplace_back(std::string(1, 'c'));
  EXPECT_EQ(error_of(validate_plugin_json(json::Value(exact))), "plugin response contains too much string data");

  // Member names count towards the total but are only compared when a string value is counted.
  json::Object names;
  names.set(std::string(limit + 5, 'n'), json::Value(1));
  EXPECT_EQ(error_of(validate_plugin_json(json::Value(names))), "");
  names.set("z", json::Value(""));
  EXPECT_EQ(error_of(validate_plugin_json(json::Value(names))), "plugin response contains too much string data");
}

TEST(ProtocolBoundsTest, CountersSaturate) {
  std::uint64_t values = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max() - 1;
  EXPECT_EQ(error_of(validate_plugin_json(json::Value(1), 0, values, bytes)),
            "plugin response contains too many JSON values");
  EXPECT_EQ(values, std::numeric_limits<std::uint64_t>::max());
  values = 0;
  EXPECT_EQ(error_of(validate_plugin_json(json::Value("abc"), 0, values, bytes)),
            "plugin response contains too much string data");
  EXPECT_EQ(bytes, std::numeric_limits<std::uint64_t>::max());
}

struct LuaState {
  LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~LuaState() { lua_close(L); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;
  // Runs the chunk and leaves its one result on the stack.
  void eval(const std::string& chunk) {
    ASSERT_EQ(luaL_loadstring(L, ("return " + chunk).c_str()), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
  }
  std::string check(const std::string& chunk) {
    eval(chunk);
    const int top = lua_gettop(L);
    std::string out = error_of(validate_callback_value(L, -1));
    EXPECT_EQ(lua_gettop(L), top) << "the stack is left as it was";
    lua_settop(L, 0);
    return out;
  }
  lua_State* L;
};

TEST(ProtocolBoundsTest, LuaValues) {
  LuaState lua;
  struct Case {
    std::string chunk;
    std::string error;
  };
  const std::string nest33 = "(function() local t = {} for i = 1, 32 do t = {t} end return t end)()";
  const std::string nest34 = "(function() local t = {} for i = 1, 33 do t = {t} end return t end)()";
  const std::vector<Case> cases = {
      {"nil", ""},
      {"print", ""},
      {"{1, 'a', true, {x = 2}}", ""},
      {nest33, ""},
      {nest34, "plugin callback nesting exceeds 32 levels"},
      // 9,999 pairs are 19,998 keys and values, with the root 19,999; one more pair is over.
      {"(function() local t = {} for i = 1, 9999 do t[i] = i end return t end)()", ""},
      {"(function() local t = {} for i = 1, 10000 do t[i] = i end return t end)()",
       "plugin callback contains too many Lua values"},
      {"string.rep('a', 2097152)", ""},
      {"string.rep('a', 2097153)", "plugin callback contains too much string data"},
      // Keys are strings like any other: a long key alone is too much.
      {"{[string.rep('k', 2097153)] = 1}", "plugin callback contains too much string data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lua.check(c.chunk), c.error) << c.chunk.substr(0, 60);
  }
}

TEST(ProtocolBoundsTest, LuaNumbersStayNumbers) {
  LuaState lua;
  lua.eval("{[1] = 2, [2.5] = 3}");
  ASSERT_TRUE(validate_callback_value(lua.L, -1).ok());
  lua_geti(lua.L, -1, 1);
  EXPECT_EQ(lua_type(lua.L, -1), LUA_TNUMBER);
}

}  // namespace
}  // namespace vemra::plugin
