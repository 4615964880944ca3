// The shipped plugin folders: every manifest reads into the record the plugin relies on, and the
// files the bundle carries are present with CR LF line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/manifest.h"
#include "support/temp_dir.h"
#include "utils/json/json.h"

namespace vemra::plugin {
namespace {

const std::filesystem::path kPlugins = VEMRA_PLUGINS_DIR;

PluginManifest translate_manifest() {
  PluginManifest m;
  m.id = "google-translate";
  m.name = "Google Translate";
  m.entry_point = "main.lua";
  m.permissions = {"network"};
  PluginPreference key;
  key.key = "google_api_key";
  key.title = "Google Translate API key";
  key.description = "API key for the translation service; needed unless this build carries one.";
  key.type = "password";
  key.default_value = json::Value("");
  m.preferences = {key};
  m.engine.matching_policy = MatchingPolicy::ProviderOwned;
  m.engine.search_debounce_ms = 400;
  PluginCommand translate;
  translate.id = "translate";
  translate.title = "Google Translate";
  translate.action_words = {"gt", "tmt"};
  translate.mode = "search";
  translate.placeholder = "Enter text to translate";
  translate.require_separator = true;
  translate.icon = IconRef{IconRef::Resource{"icons/google-translate.svg"}};
  m.commands = {translate};
  return m;
}

PluginManifest steam_manifest() {
  PluginManifest m;
  m.id = "steam-games";
  m.name = "Steam Games";
  m.entry_point = "main.lua";
  m.permissions = {"filesystem"};
  PluginPreference refresh;
  refresh.key = "refresh_minutes";
  refresh.title = "Steam library refresh interval (minutes)";
  refresh.description = "Check installed games and artwork again after this many minutes (1\u20131440).";
  refresh.type = "text";
  refresh.default_value = json::Value("10");
  m.preferences = {refresh};
  return m;
}

PluginManifest weather_manifest() {
  PluginManifest m;
  m.id = "weather";
  m.name = "Weather";
  m.entry_point = "main.lua";
  m.permissions = {"network"};
  return m;
}

struct Shipped {
  std::string folder;
  PluginManifest manifest;
  std::vector<std::string> keys;  // top-level keys in file order
  std::vector<std::string> files;
};

std::vector<Shipped> shipped() {
  return {
      {"google-translate", translate_manifest(),
       {"id", "name", "version", "api_version", "entry_point", "permissions", "preferences", "engine", "commands"},
       {"manifest.json", "main.lua", "README.md", "icons/google-translate.svg"}},
      {"steam-games", steam_manifest(),
       {"id", "name", "version", "api_version", "entry_point", "permissions", "preferences", "engine"},
       {"manifest.json", "main.lua"}},
      {"weather", weather_manifest(),
       {"id", "name", "version", "api_version", "entry_point", "permissions", "engine"},
       {"manifest.json", "main.lua"}},
  };
}

TEST(ShippedPluginsTest, EveryManifestReadsIntoItsRecord) {
  for (const auto& plugin : shipped()) {
    SCOPED_TRACE(plugin.folder);
    const std::string text = test::read_file(kPlugins / plugin.folder / "manifest.json");
    auto read = read_plugin_manifest(text);
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(*read, plugin.manifest);
    EXPECT_EQ(read->id, plugin.folder) << "the folder is named after the plugin id";

    auto in_order = json::read_text<json::Buffered>(text);
    ASSERT_TRUE(in_order.ok()) << in_order.error().message();
    std::vector<std::string> keys;
    for (const auto& member : in_order->as_object()) keys.push_back(member.first);
    EXPECT_EQ(keys, plugin.keys);
  }
}

TEST(ShippedPluginsTest, FilesArePresentWithCrLfLineEnds) {
  for (const auto& plugin : shipped()) {
    for (const auto& name : plugin.files) {
      const auto path = kPlugins / plugin.folder / name;
      SCOPED_TRACE(path.string());
      ASSERT_TRUE(std::filesystem::is_regular_file(path));
      const std::string text = test::read_file(path);
      ASSERT_FALSE(text.empty());
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
          ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vemra::plugin
