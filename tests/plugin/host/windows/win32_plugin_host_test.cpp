// The plugin host on Windows paths: the built-in plugins start from their folder, the plugin
// folder's rules hold for drive letters, backslashes, devices and junctions, and the file
// functions read and list through the Win32 calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host/fixtures/runtime/plugin_folder.h"
#include "plugin/host/fixtures/scripting/scripting_state.h"
#include "plugin/host/plugin_host.h"
#include "plugin/host/plugin_results_p.h"
#include "plugin/host/plugin_vm.h"
#include "support/links.h"
#include "support/temp_dir.h"
#include "utils/native_path.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;
using test::manifest_text;
using test::write_plugin;
using vemra::test::TempDir;

std::string text_of(const fs::path& path) { return path_text(path); }

TEST(Win32PluginHostTest, BuiltInPluginsStartFromTheirFolder) {
  TempDir temp;
  test::ScopedCwd cwd(temp.path());  // no "plugins" here, so the built-in folder is a root
  vemra::test::ScopedEnv portable("VEMRA_PORTABLE_DIR", (temp / "portable").c_str());
  // The source folder is a Linux path; wine shows the Linux root as drive Z:.
  fs::path shipped = fs::path(VEMRA_PLUGINS_DIR).make_preferred();
  if (!shipped.has_root_name()) shipped = fs::path(L"Z:") / shipped;
  vemra::test::ScopedEnv bundled("VEMRA_BUNDLED_PLUGIN_DIR", shipped.c_str());
  const PluginHost host = discover_plugins("en", {});
  std::vector<std::string> ids;
  for (const ScriptPlugin& plugin : host.plugins) {
    ids.push_back(plugin.manifest.id);
    const PluginStatus status = plugin.status_snapshot();
    EXPECT_EQ(status.state, PluginState::Ready) << plugin.manifest.id << ": " << status.last_error.value_or("");
    ASSERT_NE(plugin.vm, nullptr) << plugin.manifest.id;
    auto guard = plugin.vm->lock();
    ASSERT_TRUE(guard.ok());
    auto has_query = has_plugin_handler(guard->state(), "query");
    ASSERT_TRUE(has_query.ok());
    EXPECT_TRUE(*has_query) << plugin.manifest.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"google-translate", "steam-games", "weather"}));
}

TEST(Win32PluginHostTest, EntryFileMustBeARegularFileInsideTheFolder) {
  TempDir temp;
  temp.write("outside/evil.lua", "escaped = true");
  const fs::path evil = (temp / "outside" / "evil.lua").make_preferred();
  fs::create_directories(temp / "outside" / "lib");
  struct Case {
    std::string entry;
    std::string message;  // the end of the error's own message; empty: the start succeeds
  };
  std::vector<Case> cases = {
      {"main.lua", ""},
      {"lib\\main.lua", ""},
      {"..\\..\\outside\\evil.lua", " is outside the plugin folder"},
      {"../..\\outside/evil.lua", " is outside the plugin folder"},
      {text_of(evil), " is outside the plugin folder"},
      {"folder", " is not a regular file"},
  };
  const bool links = vemra::test::make_folder_link(temp / "outside", temp / "probe-link");
  if (links) cases.push_back({"linked\\evil.lua", " is outside the plugin folder"});
  for (const Case& c : cases) {
    std::string escaped;
    for (char ch : c.entry) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    const std::string manifest = R"({"id":"p","name":"p","entry_point":")" + escaped + "\"}";
    const fs::path dir = write_plugin(temp, "plugins", "p", manifest, "");
    temp.write("plugins/p/lib/main.lua", "");
    fs::create_directories(dir / "folder");
    if (links && !fs::exists(dir / "linked")) {
      ASSERT_TRUE(vemra::test::make_folder_link(temp / "outside", dir / "linked"));
    }
    auto plugin_manifest = read_plugin_manifest(manifest);
    ASSERT_TRUE(plugin_manifest.ok()) << c.entry << ": " << plugin_manifest.error().chain();
    auto vm = start_plugin_vm(dir, *plugin_manifest, "en", json::Value(json::Value::Object()));
    if (c.message.empty()) {
      EXPECT_TRUE(vm.ok()) << c.entry << ": " << vm.error().chain();
      continue;
    }
    ASSERT_FALSE(vm.ok()) << c.entry;
    EXPECT_TRUE(vm.error().message().ends_with(c.message)) << c.entry << ": " << vm.error().chain();
  }
  if (!links) GTEST_SKIP() << "no junctions here: the junction case did not run";
}

TEST(Win32PluginHostTest, FolderSpelledAnotherWayStillHoldsItsEntryFile) {
  TempDir temp;
  const fs::path dir = write_plugin(temp, "plugins", "p", manifest_text("p"), "started = true");
  // The drive letter in the other case, forward slashes: one folder.
  std::wstring spelled = dir.native();
  if (spelled.size() > 1 && spelled[1] == L':') spelled[0] = static_cast<wchar_t>(towlower(spelled[0]));
  for (wchar_t& ch : spelled) {
    if (ch == L'\\') ch = L'/';
  }
  auto vm = start_plugin_vm(fs::path(spelled), test::manifest_of("p"), "en", json::Value(json::Value::Object()));
  ASSERT_TRUE(vm.ok()) << vm.error().chain();
}

TEST(Win32PluginHostTest, AssetPathsStayInsideThePluginFolder) {
  TempDir temp;
  temp.write("plugin/icons/a.png", "png");
  temp.write("outside/secret.png", "png");
  const fs::path dir = temp / "plugin";
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"icons\\a.png", true},       {"icons/a.png", true},          {"C:icons\\a.png", false},
      {"C:\\icons\\a.png", false},  {"\\icons\\a.png", false},      {"\\\\server\\share\\a.png", false},
      {"..\\outside\\secret.png", false}, {"icons\\..\\..\\outside\\secret.png", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_plugin_asset_path(dir, c.path).has_value(), c.found) << c.path;
  }
  if (!vemra::test::make_folder_link(temp / "outside", dir / "out")) GTEST_SKIP() << "no junctions here";
  EXPECT_FALSE(resolve_plugin_asset_path(dir, "out\\secret.png").has_value());
}

TEST(Win32PluginHostTest, FileFunctionsUseWindowsPathsAndWideText) {
  test::ScriptingState state({PluginPermission::Filesystem});
  TempDir temp;
  const fs::path folder = temp.path() / L"Gr\u00fc\u00dfe";
  fs::create_directories(folder / "sub");
  {
    std::FILE* f = _wfopen((folder / L"\u00e4.txt").c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("inhalt", f);
    std::fclose(f);
  }
  const std::string folder_text = text_of(folder);
  std::string lua_folder;
  for (char ch : folder_text) lua_folder += ch == '\\' ? std::string("\\\\") : std::string(1, ch);

  auto text = state.run("return vemra.fs_read_text('" + lua_folder + "\\\\\u00e4.txt')");
  ASSERT_TRUE(text.ok()) << text.error().chain();
  EXPECT_EQ(text->as_string(), "inhalt");

  const bool links = vemra::test::make_folder_link(folder / "sub", folder / "link");
  auto listed = state.run("local out = {} for _, e in ipairs(vemra.fs_list('" + lua_folder +
                          "')) do out[e.name] = e.is_dir end return out");
  ASSERT_TRUE(listed.ok()) << listed.error().chain();
  ASSERT_NE(listed->find("\u00e4.txt"), nullptr);
  EXPECT_FALSE(listed->find("\u00e4.txt")->as_bool());
  ASSERT_NE(listed->find("sub"), nullptr);
  EXPECT_TRUE(listed->find("sub")->as_bool());
  if (links) {
    ASSERT_NE(listed->find("link"), nullptr);
    EXPECT_FALSE(listed->find("link")->as_bool());
  }

  vemra::test::ScopedEnv variable("VEMRA_TEST_WIDE", L"K\u00f6ln \u6771\u4eac");
  auto env = state.run("return vemra.env('VEMRA_TEST_WIDE')");
  ASSERT_TRUE(env.ok()) << env.error().chain();
  EXPECT_EQ(env->as_string(), "K\u00f6ln \u6771\u4eac");
  if (!links) GTEST_SKIP() << "no junctions here: the junction listing did not run";
}

TEST(Win32PluginHostTest, StorageFoldersFollowTheWidePortableFolder) {
  TempDir temp;
  const fs::path portable = temp.path() / L"Daten \u00e9t\u00e9";
  vemra::test::ScopedEnv variable("VEMRA_PORTABLE_DIR", portable.c_str());
  EXPECT_EQ(plugin_storage_root(), portable / "data" / "plugin-data");
  EXPECT_EQ(plugin_storage_dir("weather"), portable / "data" / "plugin-data" / "77656174686572");
}

}  // namespace
}  // namespace vemra::plugin
