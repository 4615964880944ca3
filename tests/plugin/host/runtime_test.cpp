#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host/fixtures/runtime/plugin_folder.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/runtime_context.h"
#include "plugin/protocol.h"
#include "support/temp_dir.h"
#include "utils/json/leaf.h"

namespace vemra::plugin {
namespace {

using test::manifest_of;
using test::manifest_text;
using test::write_plugin;
using vemra::test::TempDir;

json::Value parse(std::string_view text) { return test::parse_json(text); }

Result<std::unique_ptr<PluginVm>> start(const TempDir& temp, const std::string& lua, const std::string& extra = "",
                                        const std::string& preferences = "{}") {
  const auto dir = write_plugin(temp, "plugins", "p", manifest_text("p", extra), lua);
  return start_plugin_vm(dir, manifest_of("p", extra), "zh-CN", parse(preferences));
}

std::unique_ptr<PluginVm> started(const TempDir& temp, const std::string& lua, const std::string& extra = "",
                                  const std::string& preferences = "{}") {
  auto vm = start(temp, lua, extra, preferences);
  EXPECT_TRUE(vm.ok()) << vm.error().chain();
  return vm.ok() ? std::move(vm).value() : nullptr;
}

std::string start_error(const TempDir& temp, const std::string& lua) {
  auto vm = start(temp, lua);
  return vm.ok() ? "" : vm.error().message();
}

// The number of the request id drawn next, without drawing one.
std::uint64_t id_number(const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1)); }

TEST(PluginRuntimeTest, EntryFileAtTheByteLimitStartsAndOneByteMoreFails) {
  TempDir temp;
  std::string at_limit = "--";
  at_limit.append(kEntryPointByteLimit - at_limit.size(), 'x');
  EXPECT_EQ(start_error(temp, at_limit), "");
  const std::string path = (temp / "plugins/p/main.lua").string();
  EXPECT_EQ(start_error(temp, at_limit + "x"), "plugin entry point " + path + " exceeds 2097152 bytes");
}

TEST(PluginRuntimeTest, EntryFileFaultsEndTheStart) {
  struct Case {
    const char* name;
    std::string lua;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"not UTF-8", "-- \xff\xfe", "plugin entry point is not UTF-8"},
      {"syntax error", "local = 1", "main.lua"},
      {"runtime error", "error('boom')", "boom"},
      {"initialize fails", "vemra.on('initialize', function() error('no init') end)", "no init"},
      {"initialize error record", "vemra.on('initialize', function() return {error={code='E1',message='bad'}} end)",
       "plugin error [E1]: bad"},
      {"initialize echoes another id", "vemra.on('initialize', function() return {request_id='x-1'} end)",
       "request_id mismatch"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const std::string message = start_error(temp, c.lua);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
  }
  TempDir temp;
  const auto dir = temp / "plugins/missing";
  std::filesystem::create_directories(dir);
  auto vm = start_plugin_vm(dir, manifest_of("missing"), "en", parse("{}"));
  ASSERT_FALSE(vm.ok());
  EXPECT_EQ(vm.error().message(), "read plugin entry point metadata " + (dir / "main.lua").string());
}

TEST(PluginRuntimeTest, InitializeReceivesLocalesPreferencesAndAFreshRequestId) {
  TempDir temp;
  const std::uint64_t before = id_number(next_request_id("probe"));
  auto vm = started(temp, R"(
    vemra.on('initialize', function(ctx)
      seen = ctx
      return {request_id = ctx.request_id}
    end)
    vemra.on('query', function(q, ctx)
      return {id = seen.request_id, locale = seen.locale, fallback = seen.fallback_locale,
              method = seen.method == nil, unit = seen.preferences.unit,
              g_locale = __vemra_locale, g_fallback = __vemra_fallback_locale, g_unit = __vemra_preferences.unit}
    end))",
                    R"(,"default_locale":"de")", R"({"unit":"C"})");
  ASSERT_TRUE(vm);
  auto reply = call_plugin_handler(vm->state(), "query", parse("{}"));
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  const json::Value value = parse(*reply);
  EXPECT_EQ(id_number(value.find("id")->as_string()), before + 1);
  EXPECT_TRUE(value.find("id")->as_string().starts_with("initialize-"));
  EXPECT_EQ(value, parse(R"({"id":")" + value.find("id")->as_string() +
                         R"(","locale":"zh-CN","fallback":"de","method":true,"unit":"C",
                            "g_locale":"zh-CN","g_fallback":"de","g_unit":"C"})"));
}

TEST(PluginRuntimeTest, PluginWithoutInitializeStillDrawsARequestId) {
  TempDir temp;
  const std::uint64_t before = id_number(next_request_id("probe"));
  ASSERT_TRUE(started(temp, "x = 1"));
  EXPECT_EQ(id_number(next_request_id("probe")), before + 2);
}

TEST(PluginRuntimeTest, HandlersAreTheGlobalsThatOnOrTheChunkSet) {
  TempDir temp;
  auto vm = started(temp, R"(
    vemra.on('query', function() return {which = 'f'} end)
    vemra.on('query', function() return {which = 'g'} end)
    function __vemra_detail() return {which = 'direct'} end
    __vemra_execute = 5
  )");
  ASSERT_TRUE(vm);
  lua_State* L = vm->state();
  EXPECT_EQ(*call_plugin_handler(L, "query", parse("{}")), R"({"which":"g"})");
  EXPECT_EQ(*call_plugin_handler(L, "detail", parse("{}")), R"({"which":"direct"})");
  EXPECT_TRUE(*has_plugin_handler(L, "execute"));
  EXPECT_FALSE(*has_plugin_handler(L, "empty_state"));
  for (const char* event : {"execute", "empty_state"}) {
    auto reply = call_plugin_handler(L, event, parse("{}"));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), std::string("plugin does not register ") + event + " handler");
    ASSERT_NE(reply.error().cause(), nullptr);
  }
}

TEST(PluginRuntimeTest, HandlerRepliesConvertByTheJsonRules) {
  TempDir temp;
  auto vm = started(temp, R"(
    vemra.on('query', function(q, ctx)
      local cases = {
        none = function() end,
        nil_value = function() return nil end,
        empty = function() return {} end,
        empty_array = function() return ctx.list end,
        mixed = function() return {1, 2, x = 3} end,
        number_key = function() return {[2] = 'a'} end,
        null_member = function() return {is_light = type(ctx.gone) == 'userdata', present = ctx.gone ~= nil} end,
        floats = function() return {1.5, 0/0, math.huge, 7} end,
        nested = function() return {a = {b = {true, false}}, s = 'x'} end,
        func = function() return {f = print} end,
        cycle = function() local t = {} t.self = t return t end,
        bad_utf8 = function() return {s = '\xff'} end,
      }
      return cases[q]()
    end))");
  ASSERT_TRUE(vm);
  struct Case {
    const char* query;
    std::string reply;  // empty when the call fails
    std::string error_part = "";
  };
  const std::vector<Case> cases = {
      {"none", "{}"},
      {"nil_value", "{}"},
      {"empty", "{}"},
      {"empty_array", "[]"},
      {"mixed", "[1,2]"},
      {"number_key", "", "string"},
      {"null_member", R"({"is_light":true,"present":true})"},
      {"floats", "[1.5,null,null,7]"},
      {"nested", R"({"a":{"b":[true,false]},"s":"x"})"},
      {"func", "", "function"},
      {"cycle", "", ""},
      {"bad_utf8", "", "UTF-8"},
  };
  for (const Case& c : cases) {
    const json::Value request = parse(R"({"query":")" + std::string(c.query) + R"(","list":[],"gone":null})");
    auto reply = call_plugin_handler(vm->state(), "query", request);
    if (c.reply.empty()) {
      ASSERT_FALSE(reply.ok()) << c.query << ": " << *reply;
      EXPECT_NE(reply.error().chain().find(c.error_part), std::string::npos) << c.query << ": " << reply.error().chain();
    } else {
      ASSERT_TRUE(reply.ok()) << c.query << ": " << reply.error().chain();
      EXPECT_EQ(*reply, c.reply) << c.query;
    }
  }
  // The state survives every failed call.
  EXPECT_EQ(*call_plugin_handler(vm->state(), "query", parse(R"({"query":"empty"})")), "{}");
}

TEST(PluginRuntimeTest, HandlerArgumentsFollowTheEvent) {
  TempDir temp;
  auto vm = started(temp, R"(
    local function describe(...)
      local out = {}
      for i = 1, select('#', ...) do
        local v = select(i, ...)
        out[i] = type(v) == 'table' and ('ctx:' .. tostring(v.tag)) or v
      end
      return out
    end
    for _, e in ipairs({'query', 'detail', 'execute', 'empty_state'}) do vemra.on(e, describe) end)");
  ASSERT_TRUE(vm);
  struct Case {
    const char* event;
    std::string request;
    std::optional<std::string> item;
    std::optional<std::string> action;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"query", R"({"tag":"q","query":"hello"})", std::nullopt, std::nullopt, R"(["hello","ctx:q"])"},
      {"query", R"({"tag":"q","query":5})", std::nullopt, std::nullopt, R"(["","ctx:q"])"},
      {"detail", R"({"tag":"d"})", "item-1", std::nullopt, R"(["item-1","ctx:d"])"},
      {"execute", R"({"tag":"e"})", "item-1", "open", R"(["item-1","open","ctx:e"])"},
      {"execute", R"({"tag":"e"})", "item-1", std::nullopt, R"(["ctx:e"])"},
      {"empty_state", R"({"tag":"s"})", std::nullopt, std::nullopt, R"(["ctx:s"])"},
  };
  for (const Case& c : cases) {
    auto reply = call_plugin_handler(vm->state(), c.event, parse(c.request), c.item, c.action);
    ASSERT_TRUE(reply.ok()) << c.event << ": " << reply.error().chain();
    EXPECT_EQ(*reply, c.reply) << c.event;
  }
}

TEST(PluginRuntimeTest, NativeModulesAndTheDebugLibraryAreUnavailable) {
  TempDir temp;
  auto vm = started(temp, R"(
    vemra.on('query', function()
      local ok_loadlib, loadlib_error = pcall(package.loadlib, 'libc.so.6', 'puts')
      local ok_require, require_error = pcall(require, 'no_such_module_anywhere')
      return {loadlib = tostring(loadlib_error), loadlib_ok = ok_loadlib, require_ok = ok_require,
              require = tostring(require_error), debug = debug == nil, searchers = #package.searchers,
              same = vemra == zarvo, string = string.upper('a'), utf8 = utf8.char(228)}
    end))");
  ASSERT_TRUE(vm);
  auto reply = call_plugin_handler(vm->state(), "query", parse("{}"));
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  const json::Value v = parse(*reply);
  EXPECT_NE(v.find("loadlib")->as_string().find("package.loadlib is disabled in safe mode"), std::string::npos);
  EXPECT_FALSE(v.find("loadlib_ok")->as_bool());
  EXPECT_FALSE(v.find("require_ok")->as_bool());
  EXPECT_NE(v.find("require")->as_string().find("\n\tcan't load C modules in safe mode"), std::string::npos);
  EXPECT_TRUE(v.find("debug")->as_bool());
  EXPECT_EQ(v.find("searchers")->as_u64(), 3u);
  EXPECT_TRUE(v.find("same")->as_bool());
  EXPECT_EQ(v.find("string")->as_string(), "A");
  EXPECT_EQ(v.find("utf8")->as_string(), "\xC3\xA4");
}

TEST(PluginRuntimeTest, JsonValuesRoundTripThroughLua) {
  lua_State* L = luaL_newstate();
  const std::vector<std::string> texts = {
      "null", "true", "[]", "{}", R"([1,-2,1.5,"x",null,{"a":[]}])", R"({"big":18446744073709551615,"n":-9})",
  };
  for (const std::string& text : texts) {
    const json::Value value = parse(text);
    json_to_lua_value(L, value);
    auto back = lua_value_to_json(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error().message();
    if (text.find("18446744073709551615") != std::string::npos) {
      // Past int64 the number comes back as a float.
      EXPECT_TRUE(back->find("big")->is_f64());
      EXPECT_EQ(*back->find("n"), json::Value(-9));
    } else {
      EXPECT_EQ(*back, value) << text;
    }
  }
  EXPECT_EQ(lua_gettop(L), 0);
  lua_close(L);
}

TEST(PluginRuntimeTest, PermissionsAreGrantedIgnoringAsciiCase) {
  struct Case {
    std::vector<std::string> listed;
    const char* name;
    bool granted;
  };
  const std::vector<Case> cases = {
      {{"Network"}, "network", true},
      {{"CLIPBOARD"}, "clipboard", true},
      {{"network"}, "clipboard", false},
      {{"teleport"}, "teleport", false},
      {{}, "network", false},
  };
  for (const Case& c : cases) EXPECT_EQ(manifest_has_permission(c.listed, c.name), c.granted) << c.name;

  TempDir temp;
  auto vm = started(temp, R"(
    vemra.on('query', function()
      local ok, err = pcall(vemra.clipboard_set, 'x')
      return {ok = ok, err = tostring(err), present = type(vemra.clipboard_set)}
    end))",
                    R"(,"permissions":["Network"])");
  ASSERT_TRUE(vm);
  EXPECT_TRUE(vm->context().granted(PluginPermission::Network));
  EXPECT_FALSE(vm->context().granted(PluginPermission::Clipboard));
  auto reply = call_plugin_handler(vm->state(), "query", parse("{}"));
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  const json::Value v = parse(*reply);
  EXPECT_FALSE(v.find("ok")->as_bool());
  EXPECT_EQ(v.find("present")->as_string(), "function");
  EXPECT_NE(v.find("err")->as_string().find("plugin permission required: clipboard"), std::string::npos);
}

TEST(PluginRuntimeTest, StorageFoldersFollowThePortableFolderOrTheLocalDataFolder) {
  TempDir temp;
  const std::string data_home = (temp / "data-home").string();
  {
    vemra::test::ScopedEnv portable("VEMRA_PORTABLE_DIR", nullptr);
    vemra::test::ScopedEnv xdg("XDG_DATA_HOME", data_home.c_str());
    EXPECT_EQ(plugin_storage_dir("weather"), temp / "data-home/Vemra/plugin-data/77656174686572");
    EXPECT_EQ(legacy_plugin_storage_dir(plugin_storage_dir("weather")),
              temp / "data-home/Zarvo/plugin-data/77656174686572");
  }
  {
    const std::string portable_dir = (temp / "portable").string();
    vemra::test::ScopedEnv portable("VEMRA_PORTABLE_DIR", portable_dir.c_str());
    EXPECT_EQ(plugin_storage_dir("a"), temp / "portable/data/plugin-data/61");
    EXPECT_EQ(legacy_plugin_storage_dir(plugin_storage_dir("a")), temp / "portable/data/Zarvo/plugin-data/61");
  }
  {
    vemra::test::ScopedEnv portable("VEMRA_PORTABLE_DIR", nullptr);
    vemra::test::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    vemra::test::ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(plugin_storage_dir("a"), std::filesystem::path("plugin-data/61"));
    EXPECT_EQ(legacy_plugin_storage_dir(plugin_storage_dir("a")), std::nullopt);
  }
}

TEST(PluginRuntimeTest, OversizedPreferencesEndTheStart) {
  TempDir temp;
  std::string deep = "1";
  for (int i = 0; i < 40; ++i) deep = "[" + deep + "]";
  auto vm = start(temp, "x = 1", "", R"({"deep":)" + deep + "}");
  EXPECT_FALSE(vm.ok());
}

}  // namespace
}  // namespace vemra::plugin
