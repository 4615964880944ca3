#include "plugin/host/plugin_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <limits>
#include <thread>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "plugin/host/fixtures/runtime/plugin_folder.h"
#include "plugin/host/fixtures/scripting/local_http_server.h"
#include "plugin/host/query_interrupt_p.h"
#include "support/temp_dir.h"
#include "support/threads.h"
#include "utils/json/leaf.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;
using test::manifest_text;
using test::ScopedCwd;
using test::write_plugin;
using vemra::test::ScopedEnv;
using vemra::test::TempDir;

// A private working folder, local data folder and no portable or bundled folder.
struct DiscoveryEnv {
  TempDir temp;
  std::string data_home = (temp / "xdg").string();
  ScopedEnv xdg{"XDG_DATA_HOME", data_home.c_str()};
  ScopedEnv portable{"VEMRA_PORTABLE_DIR", nullptr};
  ScopedEnv bundled{"VEMRA_BUNDLED_PLUGIN_DIR", nullptr};
  ScopedCwd cwd{temp.path()};
};

std::vector<std::string> ids(const PluginHost& host) {
  std::vector<std::string> out;
  for (const ScriptPlugin& p : host.plugins) out.push_back(p.manifest.id);
  return out;
}

// Discovery with its error-stream lines.
PluginHost discover(const std::map<std::string, PluginConfig>& config, std::string& log) {
  testing::internal::CaptureStderr();
  PluginHost host = discover_plugins("en", config);
  log = testing::internal::GetCapturedStderr();
  return host;
}

json::Value call_query(const ScriptPlugin& plugin) {
  auto guard = plugin.vm->lock();
  EXPECT_TRUE(guard.ok());
  auto reply = call_plugin_handler(guard->state(), "query", json::Value(json::Value::Object()));
  EXPECT_TRUE(reply.ok()) << reply.error().chain();
  auto value = json::parse_text(reply.ok() ? *reply : "null");
  return value.ok() ? *value : json::Value();
}

TEST(PluginHostTest, RootsFollowThePortableAndBundledFolders) {
  TempDir temp;
  const std::string data_home = (temp / "xdg").string();
  const std::string portable_dir = (temp / "portable").string();
  const std::string bundled_dir = (temp / "bundled").string();
  ScopedEnv xdg("XDG_DATA_HOME", data_home.c_str());
  ScopedCwd cwd(temp.path());
  struct Case {
    const char* name;
    bool portable;
    bool bundled;
    bool plugins_folder;
    std::vector<fs::path> roots;
  };
  const std::vector<Case> cases = {
      {"local data", false, true, false,
       {"plugins", temp / "xdg/Vemra/plugins", temp / "xdg/Zarvo/plugins", temp / "bundled"}},
      {"an empty plugins folder keeps the bundled folder out", false, true, true,
       {"plugins", temp / "xdg/Vemra/plugins", temp / "xdg/Zarvo/plugins"}},
      {"portable", true, true, false, {"plugins", temp / "portable/data/plugins", temp / "bundled"}},
      {"no bundled folder", false, false, false, {"plugins", temp / "xdg/Vemra/plugins", temp / "xdg/Zarvo/plugins"}},
  };
  for (const Case& c : cases) {
    ScopedEnv portable("VEMRA_PORTABLE_DIR", c.portable ? portable_dir.c_str() : nullptr);
    ScopedEnv bundled("VEMRA_BUNDLED_PLUGIN_DIR", c.bundled ? bundled_dir.c_str() : nullptr);
    if (c.plugins_folder) fs::create_directories(temp / "plugins");
    EXPECT_EQ(plugin_roots(), c.roots) << c.name;
    fs::remove_all(temp / "plugins");
  }
}

TEST(PluginHostTest, DiscoverySortsByIdAndKeepsEqualIdsInRootOrder) {
  DiscoveryEnv env;
  const std::string lua = "vemra.on('query', function() return {dir = here} end)";
  write_plugin(env.temp, "plugins", "z-folder", manifest_text("b"), "here = 'first'\n" + lua);
  write_plugin(env.temp, "plugins", "a-folder", manifest_text("a"), "here = 'a'\n" + lua);
  write_plugin(env.temp, "xdg/Vemra/plugins", "other", manifest_text("b"), "here = 'second'\n" + lua);
  write_plugin(env.temp, "xdg/Zarvo/plugins", ".hidden", manifest_text("ab"), "here = 'ab'\n" + lua);
  env.temp.write("plugins/loose-file", "not a plugin");
  fs::create_directories(env.temp / "plugins/no-manifest");
  std::map<std::string, PluginConfig> config;
  config["b"].enabled = false;

  std::string log;
  PluginHost host = discover(config, log);
  EXPECT_EQ(ids(host), (std::vector<std::string>{"a", "ab", "b", "b"}));
  EXPECT_EQ(call_query(host.plugins[2]), *json::parse_text(R"({"dir":"first"})"));
  EXPECT_EQ(call_query(host.plugins[3]), *json::parse_text(R"({"dir":"second"})"));
  EXPECT_EQ(host.plugins[0].dir, fs::path("plugins/a-folder"));
  EXPECT_FALSE(host.plugins[2].is_enabled());
  EXPECT_FALSE(host.plugins[3].is_enabled());
  EXPECT_EQ(log, "[plugin] discovered 4 script plugin(s)\n");
  EXPECT_EQ(*host.locale->get(), "en");

  // Both "b" share one settings entry; lookups find the first of them.
  const ScriptPlugin* found = find_plugin_by_id(host, "plugin:b:item");
  EXPECT_EQ(found, nullptr);  // disabled
  config["b"].enabled = true;
  reapply_plugin_settings(host, config);
  EXPECT_EQ(find_plugin_by_id(host, "plugin:b:item"), &host.plugins[2]);
}

TEST(PluginHostTest, BadManifestsAreSkippedWithTheirLines) {
  DiscoveryEnv env;
  const std::string good = manifest_text("exact");
  write_plugin(env.temp, "plugins", "exact", good + std::string(kManifestByteLimit - good.size(), ' '), "");
  const std::string big = manifest_text("big");
  write_plugin(env.temp, "plugins", "big", big + std::string(kManifestByteLimit + 1 - big.size(), ' '), "");
  write_plugin(env.temp, "plugins", "latin1", R"({"id":"caf)" "\xe9" R"(","name":"x","entry_point":"main.lua"})", "");
  write_plugin(env.temp, "plugins", "syntax", R"({"id": "s",)", "");
  write_plugin(env.temp, "plugins", "old-search",
               manifest_text("EveryThing", R"(,"permissions":["file_search"],"commands":[{"id":"search","title":"S"}])"),
               "");
  write_plugin(env.temp, "plugins", "other-caps",
               manifest_text("everything", R"(,"permissions":["FILE_SEARCH"],"commands":[{"id":"search","title":"S"}])"),
               "");
  std::string log;
  PluginHost host = discover({}, log);
  EXPECT_EQ(ids(host), (std::vector<std::string>{"everything", "exact"}));
  EXPECT_NE(log.find("[plugin] ignoring oversized manifest plugins/big/manifest.json\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[plugin] invalid manifest plugins/syntax/manifest.json: "), std::string::npos) << log;
  EXPECT_NE(log.find("line 1 column"), std::string::npos) << log;
  EXPECT_EQ(log.find("latin1"), std::string::npos) << log;
  EXPECT_EQ(log.find("old-search"), std::string::npos) << log;
  EXPECT_NE(log.find("[plugin] discovered 2 script plugin(s)\n"), std::string::npos) << log;
}

TEST(PluginHostTest, DisabledPluginsStartAndFailedStartsAreListedWithTheirError) {
  DiscoveryEnv env;
  write_plugin(env.temp, "plugins", "off", manifest_text("off"), R"(
    vemra.on('initialize', function() initialized = true end)
    vemra.on('query', function() return {initialized = initialized} end)
    vemra.on('detail', function() return {} end))");
  write_plugin(env.temp, "plugins", "broken", manifest_text("broken"), "error('cannot load')");
  std::map<std::string, PluginConfig> config;
  config["off"].enabled = false;
  std::string log;
  PluginHost host = discover(config, log);
  ASSERT_EQ(ids(host), (std::vector<std::string>{"broken", "off"}));

  const ScriptPlugin& broken = host.plugins[0];
  EXPECT_EQ(broken.vm, nullptr);
  EXPECT_FALSE(broken.has_detail_handler);
  PluginStatus status = broken.status_snapshot();
  EXPECT_EQ(status.state, PluginState::Error);
  EXPECT_EQ(status.last_method, "initialize");
  ASSERT_TRUE(status.last_error);
  EXPECT_NE(status.last_error->find("cannot load"), std::string::npos);
  EXPECT_EQ(status.error_count, 1u);
  EXPECT_NE(log.find("[plugin:broken] embedded start failed: "), std::string::npos) << log;

  const ScriptPlugin& off = host.plugins[1];
  EXPECT_EQ(off.status_snapshot().state, PluginState::Disabled);
  EXPECT_TRUE(off.has_detail_handler);
  EXPECT_EQ(call_query(off), *json::parse_text(R"({"initialized":true})"));

  // Enabling later needs no restart; a plugin that never started cannot become ready.
  config["off"].enabled = true;
  reapply_plugin_settings(host, config);
  EXPECT_EQ(off.status_snapshot().state, PluginState::Ready);
  EXPECT_EQ(broken.status_snapshot().state, PluginState::Error);
  config["broken"].enabled = false;
  reapply_plugin_settings(host, config);
  EXPECT_EQ(broken.status_snapshot().state, PluginState::Disabled);
  EXPECT_EQ(broken.status_snapshot().last_method, "initialize");
}

TEST(PluginHostTest, PluginsStartSideBySideSoSlowStartsShareOneBudget) {
  // Each plugin marks its start, then waits in its start budget until every plugin has marked
  // its own: only starts that run at the same time can all finish.
  DiscoveryEnv env;
  constexpr int kPlugins = 4;
  const std::string root = plugin_storage_root().string();
  const std::string lua = "vemra.storage_write('here', true)\n"
                          "while #vemra.fs_list('" + root + "') < " + std::to_string(kPlugins) + " do end\n"
                          "vemra.on('query', function() return {started = true} end)";
  for (int i = 0; i < kPlugins; ++i) {
    const std::string id = "p" + std::to_string(i);
    write_plugin(env.temp, "plugins", id, manifest_text(id, R"(,"permissions":["filesystem"])"), lua);
  }
  std::string log;
  PluginHost host = discover({}, log);
  ASSERT_EQ(ids(host), (std::vector<std::string>{"p0", "p1", "p2", "p3"}));
  for (const ScriptPlugin& plugin : host.plugins) {
    EXPECT_EQ(plugin.status_snapshot().state, PluginState::Ready) << plugin.manifest.id << "\n" << log;
    ASSERT_NE(plugin.vm, nullptr) << plugin.manifest.id;
    EXPECT_EQ(call_query(plugin), *json::parse_text(R"({"started":true})"));
  }
}

// Threads that keep every core of the machine busy while they live.
class BusyCores {
 public:
  BusyCores() {
    const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      spinners_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : spinners_) t.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

// A start is judged by the CPU time its own thread used: one that does modest work starts while
// every core is busy, one that loops in its chunk is still ended, within the start window.
TEST(PluginHostTest, StartsAreJudgedByTheirOwnCpuTimeWithinOneWindow) {
  DiscoveryEnv env;
  write_plugin(env.temp, "plugins", "modest", manifest_text("modest"), R"(
    local words = {}
    for i = 1, 2000 do words[i] = string.format('word-%d', i) end
    local joined = table.concat(words, ' ')
    vemra.on('query', function() return {words = #words, bytes = #joined} end))");
  write_plugin(env.temp, "plugins", "spin", manifest_text("spin"), "while true do end");
  std::string log;
  PluginHost host;
  std::chrono::steady_clock::duration took{};
  {
    BusyCores busy;  // its threads start and end outside the measured time
    const auto started = std::chrono::steady_clock::now();
    host = discover({}, log);
    took = std::chrono::steady_clock::now() - started;
  }
  std::printf("[start] discovery beside busy cores: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LE(took, kPluginStartWindow + std::chrono::seconds(2));
  ASSERT_EQ(ids(host), (std::vector<std::string>{"modest", "spin"}));
  const ScriptPlugin& modest = host.plugins[0];
  EXPECT_EQ(modest.status_snapshot().state, PluginState::Ready) << log;
  ASSERT_NE(modest.vm, nullptr) << log;
  EXPECT_EQ(call_query(modest), *json::parse_text(R"({"words":2000,"bytes":18892})"));
  const PluginStatus spin = host.plugins[1].status_snapshot();
  EXPECT_EQ(spin.state, PluginState::Error);
  EXPECT_EQ(spin.last_error, "plugin initialization timed out");
  EXPECT_EQ(host.plugins[1].vm, nullptr);
}

// A real server on 127.0.0.1 that answers no request until it is destroyed.
class StallingServer {
 public:
  StallingServer() = default;
  ~StallingServer() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  std::string url() const { return server_.url("/slow"); }

 private:
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  test::LocalHttpServer server_{[this](const test::HttpExchange&) {
    std::unique_lock lock(mutex_);
    released_cv_.wait(lock, [&] { return released_; });
    return test::HttpAnswer{200, "text/plain", "late"};
  }};
};

// A chunk that waits in C past the window returns normally, and is still late.
TEST(PluginHostTest, AStartThatReturnsPastItsWindowFails) {
  StallingServer server;
  TempDir temp;
  const std::string perms = R"(,"permissions":["network"])";
  const fs::path dir = write_plugin(temp, "plugins", "late", manifest_text("late", perms),
                                    "pcall(vemra.http_get_text, '" + server.url() + "')");
  ScopedStartBudget budget(kPluginStartBudget, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  auto vm = start_plugin_vm(dir, test::manifest_of("late", perms), "en", json::Value(json::Value::Object()));
  ASSERT_FALSE(vm.ok());
  EXPECT_EQ(vm.error().message(), "plugin initialization timed out");
}

// 50 plugins whose chunk waits on a server that does not answer: start-up waits one start window,
// not one per group of starters, and lists them failed; the good plugin beside them starts.
TEST(PluginHostTest, ManyStallingStartsHoldStartUpOneWindow) {
  constexpr int kStalling = 50;
  StallingServer server;
  DiscoveryEnv env;
  // Each request gives up after the client's time-out; three in a row outlast the window.
  const std::string lua = "for _ = 1, 3 do pcall(vemra.http_get_text, '" + server.url() + "') end\n"
                          "vemra.on('query', function() return {} end)";
  for (int i = 0; i < kStalling; ++i) {
    const std::string id = "slow-" + std::to_string(10 + i);
    write_plugin(env.temp, "plugins", id, manifest_text(id, R"(,"permissions":["network"])"), lua);
  }
  write_plugin(env.temp, "plugins", "good", manifest_text("good"),
               "vemra.on('query', function() return {started = true} end)");
  std::string log;
  const auto started = std::chrono::steady_clock::now();
  PluginHost host = discover({}, log);
  const auto took = std::chrono::steady_clock::now() - started;
  std::printf("[start] %d stalling starts: discovery %lld ms\n", kStalling,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LE(took, kPluginStartWindow + std::chrono::seconds(2));
  ASSERT_EQ(host.plugins.size(), static_cast<std::size_t>(kStalling + 1));
  EXPECT_EQ(host.plugins[0].manifest.id, "good");
  EXPECT_EQ(call_query(host.plugins[0]), *json::parse_text(R"({"started":true})"));
  for (std::size_t i = 1; i < host.plugins.size(); ++i) {
    const PluginStatus status = host.plugins[i].status_snapshot();
    EXPECT_EQ(status.last_error, "plugin initialization timed out") << host.plugins[i].manifest.id;
    EXPECT_EQ(host.plugins[i].vm, nullptr);
  }
}

// A server on 127.0.0.1 that accepts every connection and never answers, until it closes them.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 512) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "could not listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0 && errno == EINTR) continue;
        if (client < 0) return;  // the listener was shut down
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
      }
    });
  }
  ~SilentServer() { close(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/silent"; }

  // Closes the listener and every connection: the clients that wait on them return at once.
  void close() {
    if (listener_ < 0) return;
    ::shutdown(listener_, SHUT_RDWR);  // wakes the acceptor
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    listener_ = -1;
    for (int fd : clients_) ::close(fd);
    clients_.clear();
  }

 private:
  vemra::test::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
  vemra::test::ScopedEnv no_proxy_upper_{"NO_PROXY", "127.0.0.1"};
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::thread acceptor_;
};

// Plugins whose start never ends beside quick ones: 100 that loop in their chunk, or 200 that wait
// in C for a server that never answers. Start-up ends with the window, every plugin is listed and
// counted, each quick one is started, each other one timed out, and the program's end joins every
// starter at once.
TEST(PluginHostTest, QuickPluginsStartBesideAnyNumberOfStartsThatNeverEnd) {
  constexpr int kQuick = 10;
  struct Case {
    const char* name;
    int endless;
    bool in_c;
  };
  const Case cases[] = {{"looping", 100, false}, {"waiting in C", 200, true}};
  for (const Case& c : cases) {
    SilentServer server;
    DiscoveryEnv env;
    const std::string lua =
        c.in_c ? "while true do pcall(vemra.http_get_text, '" + server.url() + "') end" : "while true do end";
    for (int i = 0; i < c.endless; ++i) {
      const std::string id = "endless-" + std::to_string(1000 + i);
      write_plugin(env.temp, "plugins", id, manifest_text(id, R"(,"permissions":["network"])"), lua);
    }
    for (int i = 0; i < kQuick; ++i) {
      const std::string id = "a-quick-" + std::to_string(10 + i);
      write_plugin(env.temp, "plugins", id, manifest_text(id), "vemra.on('query', function() return {started = true} end)");
    }
    std::string log;
    const auto started = std::chrono::steady_clock::now();
    PluginHost host = discover({}, log);
    const auto took = std::chrono::steady_clock::now() - started;
    std::printf("[start] %d %s beside %d quick: discovery %lld ms\n", c.endless, c.name, kQuick,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LE(took, kPluginStartWindow + std::chrono::seconds(2)) << c.name;
    const std::size_t listed = static_cast<std::size_t>(c.endless + kQuick);
    ASSERT_EQ(host.plugins.size(), listed) << c.name;
    EXPECT_NE(log.find("[plugin] discovered " + std::to_string(listed) + " script plugin(s)\n"), std::string::npos)
        << c.name;
    for (std::size_t i = 0; i < host.plugins.size(); ++i) {
      const ScriptPlugin& plugin = host.plugins[i];
      const PluginStatus status = plugin.status_snapshot();
      if (i < kQuick) {
        EXPECT_EQ(status.state, PluginState::Ready) << c.name << " " << plugin.manifest.id << ": "
                                                    << status.last_error.value_or("");
        ASSERT_NE(plugin.vm, nullptr) << c.name << " " << plugin.manifest.id;
        EXPECT_EQ(call_query(plugin), *json::parse_text(R"({"started":true})"));
      } else {
        EXPECT_EQ(status.last_error, "plugin initialization timed out") << c.name << " " << plugin.manifest.id;
        EXPECT_EQ(plugin.vm, nullptr) << c.name;
      }
    }
    // The program's end is prompt: the starters that the end can stop are joined, those still
    // waiting in C are not waited for past the grace, and they too end once their call returns.
    const auto stopping = std::chrono::steady_clock::now();
    stop_plugin_handlers(host);
    const auto stop_took = std::chrono::steady_clock::now() - stopping;
    std::printf("[start] %d %s: program end %lld ms\n", c.endless, c.name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stop_took).count()));
    EXPECT_LE(stop_took, kPoolStopGrace + std::chrono::seconds(2)) << c.name;
    server.close();
    EXPECT_TRUE(vemra::test::wait_until([] { return vemra::test::threads_named("vemra-plugin-start") == 0; }))
        << c.name << ": " << vemra::test::threads_named("vemra-plugin-start") << " starters left";
  }
}

// The CPU budget counts only the starting thread's own work: time spent waiting does not use it
// up, time spent working does, and no scripting function lifts it.
TEST(PluginHostTest, StartBudgetCountsTheThreadsCpuTime) {
  {
    ScopedStartBudget budget(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(check_plugin_query_interrupt(), std::nullopt);
    const auto until = ThreadCpuClock::now() + std::chrono::milliseconds(250);
    while (ThreadCpuClock::now() < until) {
    }
    clear_query_deadline();
    EXPECT_EQ(check_plugin_query_interrupt(), PluginInterrupt::StartTimedOut);
  }
  // The window closes a start that only waits.
  ScopedStartBudget budget(kPluginStartBudget, std::chrono::steady_clock::now());
  EXPECT_EQ(budget.interrupted(), PluginInterrupt::StartTimedOut);
}

TEST(PluginHostTest, SettingsMergeWithTheManifest) {
  const PluginManifest manifest = test::manifest_of("google-translate", R"(,
    "preferences": [{"key": "target", "title": "T", "default": "en"}, {"key": "nothing", "title": "N"},
                    {"key": "kept", "title": "K", "default": 1}],
    "commands": [{"id": "tr", "title": "T", "action_words": ["tr"], "customizable_action_words": true},
                 {"id": "fixed", "title": "F", "action_words": ["fx"]},
                 {"id": "open", "title": "O", "action_words": ["op"], "customizable_action_words": true}])");
  std::map<std::string, PluginConfig> config;
  PluginConfig old;
  old.weight = 7;
  old.preferences["kept"] = json::Value("configured");
  old.preferences["undeclared"] = json::Value(true);
  old.command_action_words["tr"] = {};
  old.command_action_words["fixed"] = {"ignored"};
  config["tencent-translate"] = old;

  const PluginConfig looked_up = lookup_plugin_config("google-translate", config);
  EXPECT_EQ(looked_up, old);
  EXPECT_EQ(lookup_plugin_config("weather", config), PluginConfig{});
  config["google-translate"] = PluginConfig{};
  EXPECT_EQ(lookup_plugin_config("google-translate", config), PluginConfig{});

  const PluginConfig effective = effective_plugin_preferences(looked_up, manifest);
  EXPECT_EQ(effective.weight, 7);
  const PluginPreferences expected = {{"kept", json::Value("configured")},
                                      {"nothing", json::Value()},
                                      {"target", json::Value("en")},
                                      {"undeclared", json::Value(true)}};
  EXPECT_EQ(effective.preferences, expected);

  const CommandWords words = custom_command_action_words(manifest, effective);
  EXPECT_EQ(words, (CommandWords{{"tr", {}}}));

  ScriptPlugin plugin;
  plugin.manifest = manifest;
  plugin.command_words->set(words);
  EXPECT_EQ(command_action_words(plugin, manifest.commands[0]), std::vector<std::string>{});
  EXPECT_EQ(command_action_words(plugin, manifest.commands[1]), std::vector<std::string>{"fx"});
  EXPECT_EQ(command_action_words(plugin, manifest.commands[2]), std::vector<std::string>{"op"});
}

TEST(PluginHostTest, StatusFollowsHandlersAndSettings) {
  ScriptPlugin plugin;
  PluginHost host;
  host.plugins.push_back(plugin);
  std::map<std::string, PluginConfig> config;

  mark_plugin_error(plugin, "query", Error("outer", Error("inner")));
  PluginStatus status = plugin.status_snapshot();
  EXPECT_EQ(status.state, PluginState::Error);
  EXPECT_EQ(status.last_method, "query");
  EXPECT_EQ(status.last_error, "outer");
  EXPECT_EQ(status.error_count, 1u);

  reapply_plugin_settings(host, config);
  EXPECT_EQ(plugin.status_snapshot().state, PluginState::Error);
  config[""].enabled = false;
  reapply_plugin_settings(host, config);
  EXPECT_EQ(plugin.status_snapshot().state, PluginState::Disabled);
  EXPECT_FALSE(plugin.is_enabled());

  mark_plugin_ready(plugin, "execute");
  status = plugin.status_snapshot();
  EXPECT_EQ(status.state, PluginState::Ready);
  EXPECT_EQ(status.last_method, "execute");
  EXPECT_EQ(status.last_error, std::nullopt);
  EXPECT_EQ(status.error_count, 1u);

  plugin.status->with([](PluginStatus& s) { s.error_count = std::numeric_limits<std::uint32_t>::max(); });
  mark_plugin_error(plugin, "query", Error("again"));
  EXPECT_EQ(plugin.status_snapshot().error_count, std::numeric_limits<std::uint32_t>::max());
}

TEST(PluginHostTest, PoisonedFieldsAreLeftAlone) {
  ScriptPlugin plugin;
  plugin.manifest = test::manifest_of("p", R"(,"commands": [{"id": "c", "title": "C", "action_words": ["w"],
                                                              "customizable_action_words": true}])");
  plugin.preferences->set({{"k", json::Value(1)}});
  plugin.command_words->set({{"c", {"custom"}}});
  EXPECT_EQ(command_action_words(plugin, plugin.manifest.commands[0]), std::vector<std::string>{"custom"});

  plugin.preferences->with([](PluginPreferences&) { throw std::runtime_error("holder failed"); });
  plugin.command_words->poison();
  plugin.status->poison();
  EXPECT_EQ(current_plugin_preferences(plugin), PluginPreferences{});
  EXPECT_EQ(command_action_words(plugin, plugin.manifest.commands[0]), std::vector<std::string>{"w"});
  mark_plugin_error(plugin, "query", Error("x"));
  EXPECT_EQ(plugin.status_snapshot(), PluginStatus{});
}

TEST(PluginHostTest, ResultIdsNameTheirPlugin) {
  PluginHost host;
  for (const char* id : {"weather", "we", "a:b"}) {
    ScriptPlugin plugin;
    plugin.manifest.id = id;
    host.plugins.push_back(plugin);
  }
  struct Case {
    const char* result_id;
    const char* plugin;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"plugin:weather:today", "weather"}, {"plugin:we:x", "we"},    {"plugin:weather", nullptr},
      {"weather:today", nullptr},          {"plugin:a:b:c", nullptr}, {"plugin::x", nullptr},
  };
  for (const Case& c : cases) {
    const ScriptPlugin* found = find_plugin_by_id(host, c.result_id);
    if (c.plugin == nullptr) {
      EXPECT_EQ(found, nullptr) << c.result_id;
    } else {
      ASSERT_NE(found, nullptr) << c.result_id;
      EXPECT_EQ(found->manifest.id, c.plugin);
    }
  }
  host.plugins[0].enabled->store(false);
  EXPECT_EQ(find_plugin_by_id(host, "plugin:weather:today"), nullptr);

  EXPECT_EQ(find_enabled_plugin(nullptr, "plugin not found").error().message(), "plugin not found");
  EXPECT_EQ(plugin_vm_or_error(nullptr).error().message(), "plugin is not initialized");
  EXPECT_EQ(detail_or_error(DetailResponse{}).error().message(), "plugin detail response is missing detail");
}

}  // namespace
}  // namespace vemra::plugin
