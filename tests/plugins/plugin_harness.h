// Runs one shipped plugin through the real host: its folder is copied into a temporary bundled
// plugins folder, discovery starts its Lua state with the configured preferences, and requests
// go through the real handler call and reply readers. HOME, the data folder and the working
// folder are temporary, so nothing of the user's machine is read or written.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/host/plugin_host.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/plugin_reply.h"
#include "plugin/protocol.h"
#include "support/temp_dir.h"
#include "utils/json/json.h"

namespace vemra::test {

inline const std::filesystem::path kShippedPlugins = VEMRA_PLUGINS_DIR;

// A plain HTTP server on 127.0.0.1 on a free port; routes are added before start().
class LocalServer {
 public:
  LocalServer() {
    // One request per connection, so stop() does not wait out a kept-alive connection.
    server_.set_keep_alive_max_count(1);
  }
  ~LocalServer() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& server() { return server_; }
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 10000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// What the server saw, for the test to read after the request returned.
struct RequestLog {
  struct Entry {
    std::string path;
    std::string body;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
  };
  void add(const httplib::Request& request) {
    Entry entry{request.path, request.body, {}, {}};
    for (const auto& [key, value] : request.params) entry.query[key] = value;
    for (const auto& [key, value] : request.headers) entry.headers[key] = value;
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
  }
  std::vector<Entry> taken() {
    std::lock_guard lock(mutex);
    return entries;
  }
  std::mutex mutex;
  std::vector<Entry> entries;
};

struct QueryOptions {
  std::optional<std::string> command_id;
  std::optional<std::map<std::string, std::string>> session;  // the session's state
  std::string locale = "en";
  std::uint64_t limit = plugin::kRootQueryLimit;
};

// A temporary HOME, data folder and working folder (without "plugins"), with the bundled plugin
// folder pointed at `bundle`; the working folder is restored when the sandbox goes.
class PluginSandbox {
 public:
  explicit PluginSandbox(const std::optional<std::filesystem::path>& bundle = std::nullopt)
      : home_("HOME", (dir_ / "home").c_str()),
        data_("XDG_DATA_HOME", (dir_ / "data").c_str()),
        bundled_("VEMRA_BUNDLED_PLUGIN_DIR", bundle.value_or(dir_ / "bundle").c_str()),
        portable_("VEMRA_PORTABLE_DIR", nullptr),
        no_proxy_("no_proxy", "127.0.0.1"),
        no_proxy_upper_("NO_PROXY", "127.0.0.1") {
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "work");
    std::filesystem::create_directories(dir_ / "bundle");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_ / "work");
  }
  ~PluginSandbox() { std::filesystem::current_path(old_cwd_); }
  PluginSandbox(const PluginSandbox&) = delete;
  PluginSandbox& operator=(const PluginSandbox&) = delete;

  const TempDir& dir() const { return dir_; }
  std::filesystem::path home() const { return dir_ / "home"; }

 private:
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv data_;
  ScopedEnv bundled_;
  ScopedEnv portable_;
  ScopedEnv no_proxy_;
  ScopedEnv no_proxy_upper_;
  std::filesystem::path old_cwd_;
};

// Writes a file, creating its folders.
inline void write_file(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

class BundledPlugin {
 public:
  // `language` is the interface language the plugin starts with ("en", "zh-CN"); `before_start`
  // may lay out files (under home()) that the plugin finds when it starts.
  explicit BundledPlugin(std::string id, std::map<std::string, json::Value> preferences = {},
                         std::string language = "en", const std::function<void(BundledPlugin&)>& before_start = {})
      : id_(std::move(id)), language_(std::move(language)) {
    std::filesystem::copy(kShippedPlugins / id_, dir() / "bundle" / id_, std::filesystem::copy_options::recursive);
    config_[id_].preferences = std::move(preferences);
    if (before_start) before_start(*this);
    start();
  }

  // Discovers the plugins again: a fresh Lua state over the same folders and storage.
  void start() {
    host_ = plugin::discover_plugins(language_, config_);
    ASSERT_EQ(host_.plugins.size(), 1u);
    ASSERT_TRUE(host_.plugins[0].vm) << host_.plugins[0].status_snapshot().last_error.value_or("");
  }
  const TempDir& dir() const { return sandbox_.dir(); }
  std::filesystem::path home() const { return sandbox_.home(); }
  const plugin::ScriptPlugin& plugin() const { return host_.plugins.at(0); }
  const plugin::PluginHost& host() const { return host_; }

  Result<std::vector<plugin::PluginItem>> query(std::string_view text, const QueryOptions& options = {}) {
    plugin::QueryRequest request;
    request.request_id = plugin::next_request_id("query");
    request.query = std::string(text);
    request.command_id = options.command_id;
    request.api_version = plugin().manifest.api_version;
    request.locale = options.locale;
    request.fallback_locale = plugin().manifest.default_locale;
    request.preferences = plugin::current_plugin_preferences(plugin());
    if (options.session) {
      SearchEngineSession session;
      session.state = *options.session;
      request.session = session;
    }
    request.limit = options.limit;
    VEMRA_TRY_ASSIGN(auto reply, call("query", plugin::request_value(request)));
    return plugin::decode_query_response(reply, request.request_id);
  }

  Result<plugin::DetailResponse> detail(std::string item_id, std::string locale = "en") {
    plugin::DetailRequest request;
    request.request_id = plugin::next_request_id("detail");
    request.item_id = std::move(item_id);
    request.api_version = plugin().manifest.api_version;
    request.locale = std::move(locale);
    request.fallback_locale = plugin().manifest.default_locale;
    request.preferences = plugin::current_plugin_preferences(plugin());
    VEMRA_TRY_ASSIGN(auto reply, call("detail", plugin::request_value(request), request.item_id));
    return plugin::decode_detail_response(reply, request.request_id);
  }

 private:
  Result<std::string> call(std::string_view event, const json::Value& request,
                           const std::optional<std::string>& item_id = std::nullopt) {
    VEMRA_TRY_ASSIGN(auto cell, plugin::plugin_vm_or_error(plugin().vm));
    VEMRA_TRY_ASSIGN(auto guard, cell->lock());
    return plugin::call_plugin_handler(guard.state(), event, request, item_id);
  }

  PluginSandbox sandbox_;
  std::string id_;
  std::string language_;
  std::map<std::string, PluginConfig> config_;
  plugin::PluginHost host_;
};

}  // namespace vemra::test
