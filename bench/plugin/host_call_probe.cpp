// How long a plugin's state stays held by a root query that loops over one scripting function,
// and what memory the process keeps afterwards. Each case is a real plugin folder discovered by
// the real host; the query is a real root query of that one plugin (150 ms budget). Prints one
// line per case: how long the state stayed busy after the query began (capped), and the
// process's resident memory around the case.
//
//   plugin_host_call_probe [case ...]   (no case: all of them)
#include <unistd.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/query_context.h"
#include "plugin/host/plugin_host.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/root_query_p.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vemra::plugin::PluginHost;
using vemra::plugin::ScriptPlugin;

// Runs each chosen case in its own numbered folder: the case writes plugin scripts there, has the
// real host discover them, starts a handler and prints one line. Most cases go through loop_case,
// where held_ms sends the query and then polls the plugin's lock until it can be taken. Cases that
// need several queries, a replaced service or a direct handler call do these steps themselves. The
// working folder and the environment belong to the whole process, so cases run one after another,
// and plugins must be added before discover() is called.
constexpr auto kCap = 30s;

// The second number in statm counts resident pages: 25,600 pages of 4,096 bytes give 100 MiB. The
// result is 0 if the file cannot be read.
double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Replaces an existing file. The stream is a temporary, so it is closed at the end of the
// statement and discovery then finds the full text.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Never waits. A failed attempt counts as busy, just like a lock held elsewhere, and a guard that
// was obtained is released again on return.
bool state_free(const ScriptPlugin& plugin) {
  auto guard = plugin.vm->try_lock();
  return guard.ok() && guard->has_value();
}

// The plugins of one case, in a private folder that is the working folder while it lives.
struct Plugins {
  fs::path root;
  // Shared with the host by discover(), so a case that replaces a service does so before that
  // call.
  std::shared_ptr<vemra::plugin::PluginServices> services = std::make_shared<vemra::plugin::PluginServices>();

  // Deletes whatever is already in the folder, so files a case needs must lie outside it or be
  // written afterwards.
  explicit Plugins(const fs::path& base) : root(base) {
    fs::remove_all(root);
    fs::create_directories(root / "plugins");
  }
  // Both texts are pasted into the JSON unescaped. permissions is the inside of the array, with
  // its own quotes: "" gives [], and R"("clipboard")" gives ["clipboard"].
  void add(const std::string& id, const std::string& permissions, const std::string& lua) const {
    write_file(root / "plugins" / id / "manifest.json",
               R"({"id":")" + id + R"(","name":")" + id + R"(","entry_point":"main.lua","permissions":[)" +
                   permissions + "]}");
    write_file(root / "plugins" / id / "main.lua", lua);
  }
  PluginHost discover() const {
    fs::current_path(root);
    return vemra::plugin::discover_plugins("en", {}, services);
  }
};

// Runs one root query of the host's first plugin and waits until its state is free again (at
// most kCap). Answers the milliseconds, or -1 past the cap.
long long held_ms(const PluginHost& host, const std::string& text = "x") {
  // Starts before the query, so the result includes the time the query itself takes and not just
  // what the plugin holds on to afterwards.
  const auto started = Clock::now();
  vemra::plugin::query_all_plugins(host, vemra::engine::QueryContext(text));
  while (!state_free(host.plugins.front())) {
    // Checked only while the state is busy, so a state found free is reported with its time even
    // if that is slightly past the cap.
    if (Clock::now() - started > kCap) return -1;
    std::this_thread::sleep_for(1ms);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

// Calls the plugin's handler for `event` without a budget; answers what its state holds after.
std::size_t call_unbounded(const ScriptPlugin& plugin, const char* event) {
  // Waits for the lock, unlike state_free. The guard lives to the end of the function, so the
  // memory figure is read before anyone else can run the state.
  auto guard = plugin.vm->lock();
  if (!guard.ok()) return 0;
  (void)vemra::plugin::call_plugin_handler(guard->state(), event, vemra::json::Value(vemra::json::Value::Object()));
  return guard->vm().memory_used();
}

struct Case {
  const char* name;
  std::function<void(const fs::path& base)> run;
};

// A negative time is the -1 of held_ms and prints as "held >" the cap.
void report(const char* name, long long ms, double before, double after, const std::string& extra = "") {
  if (ms < 0) {
    std::printf("%-28s held > %lld s   rss %.0f -> %.0f MiB %s\n", name,
                static_cast<long long>(kCap.count()), before, after, extra.c_str());
  } else {
    std::printf("%-28s held %6lld ms   rss %.0f -> %.0f MiB %s\n", name, ms, before, after, extra.c_str());
  }
  // Shows each line at once, even if a later case hangs or crashes.
  std::fflush(stdout);
}

// A plugin whose query handler is `body`, queried once.
void loop_case(const char* name, const fs::path& base, const std::string& permissions, const std::string& lua) {
  Plugins plugins(base);
  plugins.add("probe", permissions, lua);
  const PluginHost host = plugins.discover();
  // Without a vm there is nothing to lock, and held_ms would dereference it.
  if (!host.plugins.front().vm) {
    std::printf("%-28s did not start: %s\n", name, host.plugins.front().status_snapshot().last_error.value_or("").c_str());
    return;
  }
  // Taken after discovery, so strings and tables the script builds while loading already count in
  // the first figure.
  const double before = rss_mib();
  const long long ms = held_ms(host);
  report(name, ms, before, rss_mib());
}

// A case's position, counted from 0, is its number on the command line: 1 picks the url_encode
// loop. Inserting a case renumbers those behind it.
const std::vector<Case> kCases = {
    {"fs_read_text 4 MB loop",
     [](const fs::path& base) {
       // Lies beside the plugin root "p" and not in it, because the Plugins constructor empties
       // its root.
       write_file(base / "big.txt", std::string(4'000'000, 'x'));
       loop_case("fs_read_text 4 MB loop", base / "p", R"("filesystem")",
                 "vemra.on('query', function() while true do vemra.fs_read_text('" + (base / "big.txt").string() +
                     "') end end)");
     }},
    {"url_encode 1 MiB loop",
     [](const fs::path& base) {
       // Four characters 262,144 times make 1,048,576 bytes. The string is built while the script
       // loads, so the endless loop in the handler consists of encode calls.
       loop_case("url_encode 1 MiB loop", base, "",
                 "local s = string.rep('a b/', 262144)\n"
                 "vemra.on('query', function() while true do vemra.url_encode(s) end end)");
     }},
    {"storage_write 9000 loop",
     [](const fs::path& base) {
       loop_case("storage_write 9000 loop", base, "",
                 "local t = {} for i = 1, 9000 do t[i] = i end\n"
                 "vemra.on('query', function() while true do vemra.storage_write('k', t) end end)");
     }},
    {"clipboard_set loop",
     [](const fs::path& base) {
       Plugins plugins(base);
       // Static, so the callback needs no capture and the counter still exists if the handler goes
       // on posting after the case has returned.
       static std::atomic<long> posts{0};
       // Stands in for the post to the UI thread and the wait for it.
       plugins.services->set_clipboard_text = [](std::string_view) {
         ++posts;
         std::this_thread::sleep_for(1ms);
         return vemra::Status();
       };
       plugins.add("probe", R"("clipboard")", "vemra.on('query', function() while true do vemra.clipboard_set('x') end end)");
       const PluginHost host = plugins.discover();
       const double before = rss_mib();
       // Cleared just before the query, so the printed total covers this query.
       posts = 0;
       const long long ms = held_ms(host);
       report("clipboard_set loop", ms, before, rss_mib(), std::to_string(posts.load()) + " posts in all");
     }},
    {"fuzzy_filter 20000 x 4 KiB",
     [](const fs::path& base) {
       // All 20,000 slots refer to one 4 KiB string, so the table stays small while the filter has
       // about 78 MiB of text to go through. The handler makes a single call, so the time is spent
       // inside the host function and not in a script loop.
       loop_case("fuzzy_filter 20000 x 4 KiB", base, "",
                 "local s, c = string.rep('a', 4096), {} for i = 1, 20000 do c[i] = s end\n"
                 "local q = string.rep('a', 512)\n"
                 "vemra.on('query', function() vemra.fuzzy_filter(c, q) end)");
     }},
    {"fuzzy_match 512 KiB x 1 MiB",
     [](const fs::path& base) {
       // Query and text consist of the same letter, so each query character matches at every text
       // position.
       loop_case("fuzzy_match 512 KiB x 1 MiB", base, "",
                 "local kib = string.rep('a', 1024) local q, t = string.rep(kib, 512), string.rep(kib, 1024)\n"
                 "vemra.on('query', function() vemra.fuzzy_match(t, q) end)");
     }},
    {"fuzzy_match 96 MiB text",
     [](const fs::path& base) {
       // Six pieces of 16 MiB make the 96 MiB, and the letter searched for does not occur in them.
       loop_case("fuzzy_match 96 MiB text", base, "",
                 "local a = string.rep(string.rep('a', 1024), 16 * 1024) local t = a .. a .. a .. a .. a .. a\n"
                 "vemra.on('query', function() vemra.fuzzy_match(t, 'b') end)");
     }},
    {"fuzzy after stopped filter",
     [](const fs::path& base) {
       // Needs two queries on one state, which the script tells apart by their text: "x" runs the
       // heavy filter first, anything else goes straight to the small match.
       Plugins plugins(base);
       plugins.add("probe", "",
                   "local s, c = string.rep('a', 4096), {} for i = 1, 20000 do c[i] = s end\n"
                   "local q = string.rep('a', 512)\n"
                   "vemra.on('query', function(text) if text == 'x' then vemra.fuzzy_filter(c, q) end\n"
                   "  local ok, e = pcall(vemra.fuzzy_match, 'abc', 'ac')\n"
                   "  return {items = {{id = 'r', title = ok and tostring(e) or e}}} end)");
       const PluginHost host = plugins.discover();
       const double before = rss_mib();
       const long long ms = held_ms(host);
       // Asks the same state again after the filter was stopped. The title brings back the match
       // result or the error text, which shows whether matching still works.
       const auto answer = vemra::plugin::query_all_plugins(host, vemra::engine::QueryContext("y"));
       report("fuzzy after stopped filter", ms, before, rss_mib(),
              "then fuzzy_match: " + (answer.items.empty() ? std::string("no answer") : answer.items[0].result->title));
     }},
    {"3 oversized url_encode",
     [](const fs::path& base) {
       Plugins plugins(base);
       // The answer of a 90 MiB text (270 MiB) cannot fit in the plugin's 256 MiB.
       plugins.add("probe", "",
                   "vemra.on('fill', function() local kib = string.rep('\\1', 1024)\n"
                   "  for i = 1, 3 do local piece = string.rep(kib, 15 * 1024)\n"
                   "    local s = table.concat({piece, piece, piece, piece, piece, piece}) piece = nil\n"
                   "    pcall(vemra.url_encode, s) s = nil collectgarbage() end\n"
                   "  while true do local s = string.rep(kib, 16 * 1024 - 1) end end)");
       const PluginHost host = plugins.discover();
       const double before = rss_mib();
       // The handler is called directly with its own 3 s budget, so this case takes the lock that
       // a query would otherwise take.
       auto guard = host.plugins.front().vm->lock();
       if (!guard.ok()) return;
       const auto started = Clock::now();
       (void)vemra::plugin::call_plugin_handler_within(guard->state(), 3s, vemra::plugin::PluginInterrupt::ActionTimedOut,
                                                       "fill", vemra::json::Value(vemra::json::Value::Object()));
       const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
       // Collects while the lock is still held, so that the second memory figure does not count
       // Lua garbage.
       lua_gc(guard->state(), LUA_GCCOLLECT);
       report("3 oversized url_encode", ms, before, rss_mib(), "(held: the call with a 3 s budget, then a string.rep loop)");
     }},
    {"8 plugins near 256 MiB",
     [](const fs::path& base) {
       Plugins plugins(base);
       for (int i = 0; i < 8; ++i) {
         // hold is a global, so the strings stay reachable after the handler returns. 64 strings
         // of 4 MiB less 64 bytes come to 4 KiB under 256 MiB; if memory runs out earlier, pcall
         // catches the error and the strings stored so far remain.
         plugins.add("fat" + std::to_string(i), "",
                     "hold = {}\n"
                     "vemra.on('execute', function() pcall(function() for i = 1, 64 do hold[i] = string.rep('x', 4 * 1048576 - 64) end end) end)\n");
       }
       const PluginHost host = plugins.discover();
       const double before = rss_mib();
       std::size_t total = 0;
       // Sums what the Lua states account for themselves, to set against the resident memory of
       // the process. The time is reported as 0 because none is measured here.
       for (const ScriptPlugin& p : host.plugins) total += call_unbounded(p, "execute");
       report("8 plugins near 256 MiB", 0, before, rss_mib(),
              "plugins hold " + std::to_string(total >> 20) + " MiB together");
     }},
    {"built-in plugins",
     [](const fs::path& base) {
       // The folder of the built-in plugins, from VEMRA_PROBE_PLUGINS.
       const char* folder = std::getenv("VEMRA_PROBE_PLUGINS");
       // Without the variable the case prints nothing.
       if (folder == nullptr) return;
       fs::create_directories(base);
       // A relative link target would be looked up from the link's own folder, hence absolute().
       // The clean-up in main removes the link and leaves the folder it points to alone.
       fs::create_directory_symlink(fs::absolute(folder), base / "plugins");
       fs::current_path(base);
       const PluginHost host = vemra::plugin::discover_plugins("en", {}, nullptr);
       std::size_t total = 0;
       for (const ScriptPlugin& p : host.plugins) {
         // Such a plugin adds no memory but still counts in the printed number of plugins.
         if (!p.vm) continue;
         auto guard = p.vm->lock();
         if (guard.ok()) total += guard->vm().memory_used();
       }
       std::printf("%-28s %zu plugins hold %zu KiB together\n", "built-in plugins", host.plugins.size(), total >> 10);
     }},
};

}  // namespace

int main(int argc, char** argv) {
  // The process id keeps runs at the same time out of each other's folders.
  const fs::path base = fs::temp_directory_path() / ("vemra-host-call-probe-" + std::to_string(getpid()));
  // The environment is set before the loop because discovery happens inside the cases.
  setenv("XDG_DATA_HOME", (base / "xdg").c_str(), 1);
  unsetenv("VEMRA_PORTABLE_DIR");
  unsetenv("VEMRA_BUNDLED_PLUGIN_DIR");
  int index = 0;
  for (const Case& c : kCases) {
    bool wanted = argc == 1;
    // Compares text, so "01" selects nothing, and an unknown number is ignored.
    for (int i = 1; i < argc; ++i) wanted = wanted || std::string(argv[i]) == std::to_string(index);
    if (wanted) c.run(base / std::to_string(index));
    ++index;
  }
  // Leaves the temporary tree before deleting it, since the last case made a folder in it the
  // working folder.
  fs::current_path("/");
  std::error_code ec;
  fs::remove_all(base, ec);
  // _Exit does not flush the standard streams.
  std::fflush(stdout);
  std::_Exit(0);  // a state still held by C++ work no interrupt reaches is not waited for
}
