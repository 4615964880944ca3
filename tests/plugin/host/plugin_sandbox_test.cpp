// What a plugin cannot do: leave its folder, reach the operating system, hold start-up, run on
// past its time limit whatever it catches, or take the launcher's memory.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host/fixtures/results/plugin_host_env.h"
#include "plugin/host/fixtures/runtime/plugin_folder.h"
#include "plugin/host/plugin_query_p.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/root_query_p.h"
#include "support/temp_dir.h"
#include "utils/json/leaf.h"
#include "utils/native_path.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::manifest_of;
using test::manifest_text;
using test::started_plugin;
using test::write_plugin;
using vemra::test::TempDir;

json::Value parse(std::string_view text) { return test::parse_json(text); }

// The query handler runs the query text as Lua and answers what it raised, or "ok".
constexpr const char* kRunner = R"(
  vemra.on('query', function(code)
    local ok, err = pcall(function() return assert(load(code))() end)
    return {outcome = ok and 'ok' or tostring(err)}
  end))";

// Tells three endings apart: the handler itself failed, it answered with what the code raised, or
// its reply held no outcome text. The code goes in as the query string, and the runner's assert
// turns a chunk that does not load into an ordinary error, so refused binary chunks are reported
// the same way as errors at run time.
std::string outcome_of(lua_State* L, const std::string& code) {
  json::Value::Object request;
  request.set("query", json::Value(code));
  auto reply = call_plugin_handler(L, "query", json::Value(std::move(request)));
  if (!reply.ok()) return "handler failed: " + reply.error().message();
  const json::Value value = parse(*reply);
  const json::Value* outcome = value.find("outcome");
  return outcome != nullptr && outcome->is_string() ? outcome->as_string() : "no outcome";
}

// All cases run in one Lua state, one after another, so what one changes is seen by those after
// it. A case that fails must also leave the state able to run the next.
TEST(PluginSandboxTest, EscapeAttemptsFailWithAClearMessage) {
  TempDir temp;
  const fs::path dir = write_plugin(temp, "plugins", "p", manifest_text("p"), kRunner);
  // One module lies inside the plugin folder and two lie outside it, one to be reached by a parent
  // step in the module name and one by a changed package.path. Both outside files set the global
  // that is checked at the end.
  temp.write("plugins/p/lib/util.lua", "return {answer = 42}");
  temp.write("plugins/outside/evil.lua", "escaped = true return {}");
  temp.write("evil.lua", "escaped = true return {}");
#if !defined(_WIN32)
  fs::create_symlink(temp / "plugins/outside/evil.lua", dir / "linked.lua");
  // Opening a FIFO for reading normally blocks until something opens it for writing, so the loader
  // has to look at the file's type first or the require below would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.lua").c_str(), 0600), 0);
#endif
  // The preference list gives the scripts a table with a host-made metatable, which the cases on
  // sealed metatables need.
  auto vm = start_plugin_vm(dir, manifest_of("p"), "en", parse(R"({"list": []})"));
  ASSERT_TRUE(vm.ok()) << vm.error().chain();
  lua_State* L = (*vm)->state();

  struct Case {
    std::string code;
    std::string message;  // a part of the error raised
  };
  const std::string outside = (temp / "evil").string();
  // The size cases meet two different bounds. One string.rep may make up to 16 MiB, separators
  // included, so 8 Mi copies of "ab" pass and the same with commas between them do not. Twenty
  // strings just under that size pass one by one but come to nearly 320 MiB together, and there
  // the memory limit of the whole state answers.
  const std::vector<Case> cases = {
      // What plugins may use works (checked first: later cases change package.path).
      {"assert(require('lib.util').answer == 42)", "ok"},
      {"assert(load('return 1 + 1')() == 2 and os.time() > 0 and os.date('%Y') and os.clock() >= 0)", "ok"},
      {"assert(os.difftime(2, 1) == 1 and package.cpath == '')", "ok"},
      {"assert(package.path == [[" + path_text(fs::canonical(dir)) + "/?.lua;" + path_text(fs::canonical(dir)) +
           "/?/init.lua]])",
       "ok"},
      {"assert(select(2, xpcall(error, function(e) return 'handled ' .. e end, 'x')) == 'handled x')", "ok"},
      {"local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end) "
       "assert(co(1) == 2 and co(5) == 10)",
       "ok"},
      {"os.execute('touch /tmp/x')", "attempt to call a nil value (field 'execute')"},
      {"os.exit(3)", "attempt to call a nil value (field 'exit')"},
      {"os.remove('/tmp/x')", "attempt to call a nil value (field 'remove')"},
      {"os.rename('/tmp/x', '/tmp/y')", "attempt to call a nil value (field 'rename')"},
      {"os.getenv('HOME')", "attempt to call a nil value (field 'getenv')"},
      {"io.open('/etc/passwd')", "attempt to index a nil value (global 'io')"},
      {"io.popen('id')", "attempt to index a nil value (global 'io')"},
      {"for l in io.lines('/etc/passwd') do end", "attempt to index a nil value (global 'io')"},
      {"dofile('/etc/passwd')", "attempt to call a nil value (global 'dofile')"},
      {"loadfile('/etc/passwd')", "attempt to call a nil value (global 'loadfile')"},
      {"debug.getinfo(1)", "attempt to index a nil value (global 'debug')"},
      {"assert(load(string.dump(function() end), 'x', 'b'))", "attempt to load a binary chunk"},
      {"assert(load(string.dump(function() end)))", "attempt to load a binary chunk"},
      {"package.path = [[" + path_text(temp.path()) + "/?.lua]] require('evil')", "module 'evil' not found"},
      {"require('../outside/evil')", "module '../outside/evil' not found"},
#if !defined(_WIN32)
      {"require('linked')", "plugin module " + (dir / "linked.lua").string() + " is outside the plugin folder"},
      {"require('fifo')", "is not a regular file"},
#endif
      {"package.cpath = '/usr/lib/x86_64-linux-gnu/lua/5.4/?.so' require('lpeg')", "can't load C modules"},
      {"package.loadlib('libc.so.6', 'system')", "package.loadlib is disabled in safe mode"},
      {"package.searchpath('passwd', '/etc/?')", "attempt to call a nil value (field 'searchpath')"},
      {"setmetatable({}, {__gc = function() end})", "__gc metamethods are not available to plugins"},
      {"local s = string.rep('x', 300 * 1024 * 1024)", "resulting string too large"},
      {"local t = {} for i = 1, 20 do t[i] = string.rep('x', 16 * 1024 * 1024 - i) end", "not enough memory"},
      // Host-made metatables are sealed, and no table gets a finaliser.
      {"setmetatable(__vemra_preferences.list, {})", "cannot change a protected metatable"},
      {"local face = getmetatable(__vemra_preferences.list) face.__gc = true setmetatable({}, face)",
       "__gc metamethods are not available to plugins"},
      {"setmetatable({}, {__gc = true})", "__gc metamethods are not available to plugins"},
      // Work one call may start is bounded.
      {"assert(#string.rep('ab', 8 * 1024 * 1024) == 16 * 1024 * 1024)", "ok"},
      {"string.rep('x', 16 * 1024 * 1024 + 1)", "resulting string too large"},
      {"('ab'):rep(8 * 1024 * 1024, ',')", "resulting string too large"},
      {"string.rep('x', math.maxinteger)", "resulting string too large"},
      {"os.date(string.rep('%c', 600))", "format too long"},
      {"assert(os.date('!%Y-%m-%d', 0) == '1970-01-01' and os.date('*t').year > 2000)", "ok"},
      {"assert(os.getenv == nil and os.setlocale == nil and os.tmpname == nil and package.loaded.os == os)", "ok"},
  };
  for (const Case& c : cases) {
    const std::string outcome = outcome_of(L, c.code);
    // Only part of the message is compared, because Lua puts the chunk name and line in front and
    // a failed require lists the places it searched.
    EXPECT_NE(outcome.find(c.message), std::string::npos) << c.code << "\n  gave: " << outcome;
  }
  // An error message alone would not prove that the outside file was left unrun, since it could
  // set the global and then fail. A nil global shows that neither file ran.
  lua_getglobal(L, "escaped");
  EXPECT_TRUE(lua_isnil(L, -1)) << "a file outside the plugin folder ran";
  lua_pop(L, 1);
}

// The path is checked after links are followed, and the file's type is checked as well, before any
// of the entry code runs. The cases cover a parent step, an absolute path, a link, a FIFO and a
// directory.
TEST(PluginSandboxTest, EntryFileOutsideTheFolderOrNotARegularFileIsRefused) {
  TempDir temp;
  temp.write("outside/evil.lua", "escaped = true");
  const fs::path evil = temp / "outside/evil.lua";
  struct Case {
    std::string entry;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"../../outside/evil.lua", " is outside the plugin folder"},
      {evil.string(), " is outside the plugin folder"},
#if !defined(_WIN32)
      {"link.lua", " is outside the plugin folder"},
      {"fifo.lua", " is not a regular file"},
#endif
      {"folder", " is not a regular file"},
  };
  for (const Case& c : cases) {
    std::string entry_json;  // a Windows path's backslashes escaped
    for (char ch : c.entry) entry_json += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    const std::string extra = R"(,"entry_point":")" + entry_json + "\"";
    const std::string manifest = R"({"id":"p","name":"p")" + extra + "}";
    const fs::path dir = write_plugin(temp, "plugins", "p", manifest, "");
#if !defined(_WIN32)
    // The cases share one plugin folder, and both creating a link and mkfifo fail on a name that
    // is taken, so the old ones are removed first. The error_code overload keeps a failed removal
    // from throwing.
    std::error_code ec;
    fs::remove(dir / "link.lua", ec);
    fs::create_symlink(evil, dir / "link.lua");
    fs::remove(dir / "fifo.lua", ec);
    ASSERT_EQ(::mkfifo((dir / "fifo.lua").c_str(), 0600), 0);
#endif
    fs::create_directories(dir / "folder");
    auto plugin_manifest = read_plugin_manifest(manifest);
    ASSERT_TRUE(plugin_manifest.ok());
    auto vm = start_plugin_vm(dir, *plugin_manifest, "en", json::Value(json::Value::Object()));
    ASSERT_FALSE(vm.ok()) << c.entry;
    // The message shows the path as the manifest gave it, with its parent steps or link name, not
    // the resolved target. For the absolute entry, joining drops the folder and leaves the entry
    // alone, so the same expression fits every case.
    EXPECT_EQ(vm.error().message(), "plugin entry point " + path_text(dir / path_from_utf8(c.entry)) + c.message);
  }
}

// Start-up code that never ends on its own: the start budget ends it.
TEST(PluginSandboxTest, StartThatRunsPastItsBudgetTimesOut) {
  // A plain loop ends with the first interrupt, but the others catch it through pcall, an error
  // handler that loops itself, or a new coroutine, so it has to be raised again until the start
  // ends. The initialize handler counts towards start-up too. In the last case the chunk returns
  // at once, and the loop begins when a missing global is looked up afterwards.
  const std::vector<std::string> cases = {
      "while true do end",
      "while true do pcall(function() while true do end end) end",
      "while true do xpcall(function() while true do end end, function() while true do end end) end",
      "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
      "vemra.on('initialize', function() while true do pcall(function() while true do end end) end end)",
      "setmetatable(_G, {__index = function() while true do pcall(error) end end})",
  };
  for (const std::string& lua : cases) {
    TempDir temp;
    const fs::path dir = write_plugin(temp, "plugins", "p", manifest_text("p"), lua);
    auto vm = start_plugin_vm(dir, manifest_of("p"), "en", json::Value(json::Value::Object()));
    // However the code caught the interrupt, the caller sees one plain timeout message and no Lua
    // error text.
    ASSERT_FALSE(vm.ok()) << lua;
    EXPECT_EQ(vm.error().message(), "plugin initialization timed out") << lua;
  }
  // No scripting function lifts the start budget.
  ScopedStartBudget budget(0ns);
  // A budget of zero is already used up. Clearing the query deadline must leave it in force, so
  // the check still reports the start timeout and not a query one.
  clear_query_deadline();
  EXPECT_EQ(check_plugin_query_interrupt(), PluginInterrupt::StartTimedOut);
}

// Handlers that catch the interrupt and go on, in every way Lua allows.
TEST(PluginSandboxTest, CaughtInterruptStillEndsTheHandler) {
  // Each body catches the interrupt in a loop, so raising it once is not enough. In nest(3) every
  // level resumes a coroutine that does the same, and the interrupt has to end the innermost loop
  // and then each level above it. The gsub and sort cases loop in a callback run from a C
  // function, and the __index case in a metamethod. With __close, new looping code starts while
  // the coroutine is being closed because of the interrupt.
  const std::vector<std::string> cases = {
      "while true do pcall(function() while true do end end) end",
      "while true do xpcall(function() while true do end end, function(e) return e end) end",
      "while true do xpcall(function() while true do end end, function() while true do end end) end",
      "while true do pcall(coroutine.wrap(function() while true do end end)) end",
      "local function nest(n) if n == 0 then while true do end end "
      "  while true do coroutine.resume(coroutine.create(function() nest(n - 1) end)) end end nest(3)",
      "while true do local co = coroutine.create(function() while true do end end) "
      "  coroutine.resume(co) coroutine.close(co) end",
      "while true do pcall(string.gsub, 'abc', '.', function() while true do end end) end",
      // To-be-closed variables of a coroutine the interrupt ended.
      "while true do pcall(coroutine.wrap(function() "
      "  local x <close> = setmetatable({}, {__close = function() while true do end end}) "
      "  table.sort({3, 2, 1}, function() while true do end end) end)) end",
      "while true do pcall(table.sort, {3, 2, 1}, function() while true do end end) end",
      "local t = setmetatable({}, {__index = function() while true do end end}) "
      "while true do pcall(function() return t.x end) end",
  };
  TempDir temp;
  // The plugins share one temporary folder, so each gets its own id: p0, p1 and so on.
  int n = 0;
  for (const std::string& body : cases) {
    ScriptPlugin plugin = started_plugin(temp, "p" + std::to_string(n++), "vemra.on('query', function() " + body +
                                                                              " end)");
    PluginQueryRequest request;
    // The short limit of 150 ms keeps the run brief, since each body loops until it is stopped.
    request.interrupt = PluginQueryContext{engine::QueryContext("q"), 150ms, std::nullopt};
    auto results = run_plugin_query(plugin, "q", "en", request);
    // A timeout is a normal result with its own outcome, not an error, so ok() must hold before
    // the outcome is read.
    ASSERT_TRUE(results.ok()) << body << ": " << results.error().chain();
    EXPECT_EQ(results->outcome, engine::QueryOutcome::TimedOut) << body;
    // The state answers the next query as usual (the interrupt does not linger).
    auto guard = plugin.vm->lock();
    ASSERT_TRUE(guard.ok());
    // No handler has this name, so the expected answer is the plain message about a missing
    // handler. An interrupt left over from the query would show up here as a different error.
    auto reply = call_plugin_handler(guard->state(), "nothing", json::Value(json::Value::Object()));
    EXPECT_EQ(reply.error().message(), "plugin does not register nothing handler");
  }
}

// The growing strings hang on a variable outside the handler, so they stay reachable after the
// failed call. The second call sends no query text, takes the other branch, counts what was kept
// and then frees it, which shows that the state and its data survive the failure.
TEST(PluginSandboxTest, AllocationPastTheBoundFailsThatCallOnly) {
  TempDir temp;
  ScriptPlugin plugin = started_plugin(temp, "p", R"(
    local kept = {}
    vemra.on('query', function(q)
      if q == 'grow' then
        while true do kept[#kept + 1] = string.rep('x', 1024 * 1024 + #kept) end
      end
      local n = #kept
      kept = {}
      collectgarbage()
      return {kept = n}
    end))");
  // The lock is held over both calls and the memory check, so nothing else can use the state
  // between them.
  auto guard = plugin.vm->lock();
  ASSERT_TRUE(guard.ok());
  json::Value::Object grow;
  grow.set("query", json::Value("grow"));
  auto reply = call_plugin_handler(guard->state(), "query", json::Value(std::move(grow)));
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.error().message().find("not enough memory"), std::string::npos) << reply.error().message();
  // The refused allocation must not be counted as used, so the total stays within the limit even
  // right after the failure.
  EXPECT_LE(guard->vm().memory_used(), kPluginMemoryLimit);
  auto after = call_plugin_handler(guard->state(), "query", json::Value(json::Value::Object()));
  ASSERT_TRUE(after.ok()) << after.error().message();
  // Each kept string is at least 1 MiB, so more than 200 of them show that the failure came from
  // the total and not from one large string.
  EXPECT_GT(parse(*after).find("kept")->as_u64(), 200u);
}

// Discovery with every kind of misbehaving plugin beside a good one: the others still start, in
// about their budgets, and the good one answers root queries while a bad one loops.
TEST(PluginSandboxTest, MisbehavingPluginsLeaveTheOthersWorking) {
  // The plugins go wrong at different stages: reading the manifest, checking the entry file,
  // running the chunk, initializing, and answering a query. A failure at one stage must not stop
  // discovery of the rest.
  test::PluginHostEnv env;
  env.add("good", "", R"(
    vemra.on('query', function(q) return {items = {{id = 'g', title = 'good ' .. q}}} end))");
  env.add("looping-chunk", "", "while true do end");
  env.add("looping-init", "", "vemra.on('initialize', function() while true do pcall(error) end end)");
  env.add("catching-query", "", R"(
    vemra.on('query', function() while true do pcall(function() while true do end end) end end))");
  env.add("outside", "", "");
  // The manifest is replaced so that its entry names the good plugin's file. That file exists and
  // would run, so it can be refused only for lying outside this plugin's folder.
  env.temp().write("plugins/outside/manifest.json", R"({"id":"outside","name":"o","entry_point":"../good/main.lua"})");
#if !defined(_WIN32)
  const fs::path fifo_entry = env.add("fifo-entry", "", "");
  // The plugin is first added with ordinary files, and then one file is swapped for a FIFO of the
  // same name. Discovery would block if it opened either FIFO to read it.
  fs::remove(fifo_entry / "main.lua");
  ASSERT_EQ(::mkfifo((fifo_entry / "main.lua").c_str(), 0600), 0);
  const fs::path fifo_manifest = env.add("fifo-manifest", "", "");
  fs::remove(fifo_manifest / "manifest.json");
  ASSERT_EQ(::mkfifo((fifo_manifest / "manifest.json").c_str(), 0600), 0);
#endif

  std::string log;
  PluginHost host = env.discover({}, &log);
#if !defined(_WIN32)
  // Without a readable manifest there is no plugin to list, so this failure appears in the log
  // alone. The plugins that fail later stay in the list with an error state.
  EXPECT_NE(log.find("[plugin] ignoring manifest plugins/fifo-manifest/manifest.json: not a regular file"),
            std::string::npos)
      << log;
#endif
  struct Expected {
    std::string id;
    PluginState state;
    std::string error;
  };
  // The entries are in order of id, as the loop compares them by position. "catching-query" is
  // Ready because its loop is inside the query handler, which start-up does not call.
  const std::vector<Expected> expected = {
      {"catching-query", PluginState::Ready, ""},
#if !defined(_WIN32)
      {"fifo-entry", PluginState::Error, "plugin entry point plugins/fifo-entry/main.lua is not a regular file"},
#endif
      {"good", PluginState::Ready, ""},
      {"looping-chunk", PluginState::Error, "plugin initialization timed out"},
      {"looping-init", PluginState::Error, "plugin initialization timed out"},
      {"outside", PluginState::Error,
       "plugin entry point " + path_text(fs::path("plugins") / "outside" / "../good/main.lua") +
           " is outside the plugin folder"},
  };
  // A different count would make the loop read past the end of the host's list, so the test stops
  // here and prints the log.
  ASSERT_EQ(host.plugins.size(), expected.size()) << log;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PluginStatus status = host.plugins[i].status_snapshot();
    EXPECT_EQ(host.plugins[i].manifest.id, expected[i].id);
    EXPECT_EQ(status.state, expected[i].state) << expected[i].id;
    EXPECT_EQ(status.last_error.value_or(""), expected[i].error) << expected[i].id;
  }

  // The looping query handler is asked along with the good one and adds nothing, and neither do
  // the plugins in the error state, which leaves one item. Its title holds the query text, so it
  // was made for this query.
  const engine::ProviderAnswer answer = query_all_plugins(host, engine::QueryContext("hello"));
  ASSERT_EQ(answer.items.size(), 1u);
  EXPECT_EQ(answer.items[0].result->title, "good hello");
}

}  // namespace
}  // namespace vemra::plugin
