// The built bundle folder as the application finds it through VEMRA_BUNDLED_PLUGIN_DIR: all
// three plugins start together, and their answers become search results on the real query path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host/plugin_host.h"
#include "plugin/host/plugin_query_p.h"
#include "platform/shell_launch.h"
#include "plugins/plugin_harness.h"

namespace vemra::test {
namespace {

namespace fs = std::filesystem;

class BuiltBundleTest : public testing::Test {
 protected:
  void write(const fs::path& relative, const std::string& contents) { write_file(dir() / relative, contents); }
  const TempDir& dir() const { return sandbox_.dir(); }

  PluginSandbox sandbox_{fs::path(VEMRA_BINARY_DIR "/bundled-plugins")};
};

TEST_F(BuiltBundleTest, BuiltInPluginsStartAndAnswerAsSearchResults) {
  write("home/.steam/steam/steamapps/appmanifest_10.acf",
        "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"name\"\t\t\"Alpha Quest\"\n\t\"installdir\"\t\t\"Alpha\"\n}\n");
  const plugin::PluginHost host = plugin::discover_plugins("en", {});

  std::vector<std::string> ids;
  for (const auto& p : host.plugins) {
    ids.push_back(p.manifest.id);
    EXPECT_TRUE(p.vm) << p.manifest.id << ": " << p.status_snapshot().last_error.value_or("");
    EXPECT_EQ(p.status_snapshot().state, plugin::PluginState::Ready) << p.manifest.id;
    EXPECT_EQ(p.has_detail_handler, p.manifest.id == "weather") << p.manifest.id;
  }
  ASSERT_EQ(ids, (std::vector<std::string>{"google-translate", "steam-games", "weather"}));

  struct Case {
    std::size_t plugin;
    std::string query;
    std::string id;
    ResultCategory category;
    std::string target;
  };
  const Case cases[] = {
      {0, "hello", "plugin:google-translate:entry", ResultCategory::Other, ""},
      {1, "alpha", "plugin:steam-games:steam-10", ResultCategory::Game, "steam://rungameid/10"},
      {2, "weather", "plugin:weather:current", ResultCategory::Other, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto results = plugin::run_plugin_query(host.plugins[c.plugin], c.query, "en", plugin::PluginQueryRequest{});
    ASSERT_TRUE(results.ok()) << results.error().message();
    ASSERT_EQ(results->results.size(), 1u);
    EXPECT_EQ(results->results[0].id, c.id);
    EXPECT_EQ(results->results[0].category, c.category);
    EXPECT_EQ(results->results[0].launch_target.fs().string(), c.target);
  }
}

TEST_F(BuiltBundleTest, GameLinkOpensThroughTheDesktopOpener) {
  write("home/.steam/steam/steamapps/appmanifest_10.acf", "\"name\" \"Alpha Quest\" \"installdir\" \"Alpha\"");
  const fs::path log = dir() / "opened.txt";
  write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.string() + "'\n");
  fs::permissions(dir() / "bin/xdg-open", fs::perms::owner_all);
  const std::string path = (dir() / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ScopedEnv opener_first("PATH", path.c_str());

  const plugin::PluginHost host = plugin::discover_plugins("en", {});
  ASSERT_EQ(host.plugins.size(), 3u);
  auto results = plugin::run_plugin_query(host.plugins[1], "alpha", "en", plugin::PluginQueryRequest{});
  ASSERT_TRUE(results.ok()) << results.error().message();
  ASSERT_EQ(results->results.size(), 1u);
  platform::LaunchRequest launch;
  launch.target = results->results[0].launch_target.fs().string();
  auto opened = platform::shell_execute_target(launch, std::nullopt);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(read_file(log), "steam://rungameid/10\n");
}

}  // namespace
}  // namespace vemra::test
