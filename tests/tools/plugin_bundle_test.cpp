#include "launcher/plugin_bundle.h"

#include <gtest/gtest.h>

#include "support/links.h"
#include "support/temp_dir.h"

namespace vemra::launcher {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

const std::string kId = "0123456789abcdef";

std::string raw_entry(std::string_view path, std::string_view data) {
  return write_bundle({{std::string(path), std::string(data)}}).substr(12);
}

std::string with_count(std::uint32_t count, const std::string& entries) {
  std::string out(kBundleMagic);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((count >> (8 * i)) & 0xff));
  return out + entries;
}

TEST(PluginBundle, UnsafePathsAreRefused) {
  const std::vector<std::string> bad = {"../x",     "a/../b", "./a",  "a/./b", "/a",   "a/",
                                        "a//b",     "a:b",    "c:/x", "a\\b",  "a/b\\", ""};
  for (const std::string& p : bad) {
    EXPECT_FALSE(is_safe_bundle_path(p)) << p;
  }
  for (const char* p : {"weather/main.lua", "a", "google-translate/icons/x.svg", "a..b/c"}) {
    EXPECT_TRUE(is_safe_bundle_path(p)) << p;
  }
}

TEST(PluginBundle, DamagedBundlesStopWithTheirMessage) {
  struct Case {
    std::string bundle;
    std::string message;
  };
  const std::string good = raw_entry("w/main.lua", "x");
  const std::vector<Case> cases = {
      {"VEPLUG0", "The embedded Vemra plugin bundle is truncated"},
      {"VEPLUG02" + std::string(4, '\0'), "The embedded Vemra plugin bundle has an invalid header"},
      {with_count(4097, ""), "The embedded Vemra plugin bundle has too many files"},
      {with_count(2, good), "The embedded Vemra plugin bundle is truncated"},
      {with_count(1, good.substr(0, good.size() - 1)), "The embedded Vemra plugin bundle is truncated"},
      {with_count(1, good + "z"), "The embedded Vemra plugin bundle has trailing data"},
      {with_count(1, raw_entry("w/../x", "x")), "The embedded Vemra plugin bundle contains an unsafe path"},
      {with_count(1, raw_entry("w/\xff", "x")), "Invalid path in Vemra plugin bundle: invalid utf-8 sequence from index 2"},
      {with_count(1, std::string(4, '\0') + std::string(8, '\0')), "The embedded Vemra plugin bundle contains an invalid file entry"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Status s = unpack_bundle(c.bundle, dir / "plugins", kId);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.error().chain(), c.message);
    EXPECT_FALSE(fs::exists(dir / "plugins" / kBundleMarkerName)) << "no marker after a failure";
  }
}

TEST(PluginBundle, RepairModeKeepsEditsAndRestoresDeletedFiles) {
  TempDir dir;
  const fs::path plugins = dir / "plugins";
  const std::string bundle = write_bundle({{"w/a.lua", "A"}, {"w/b.lua", "B"}});
  ASSERT_TRUE(unpack_bundle(bundle, plugins, kId).ok());
  EXPECT_EQ(read_file(plugins / kBundleMarkerName), kId);
  dir.write("plugins/w/a.lua", "edited");
  fs::remove(plugins / "w/b.lua");
  dir.write("plugins/mine/x.lua", "user plugin");

  ASSERT_TRUE(unpack_bundle(bundle, plugins, kId).ok());
  EXPECT_EQ(read_file(plugins / "w/a.lua"), "edited");
  EXPECT_EQ(read_file(plugins / "w/b.lua"), "B");
  EXPECT_EQ(read_file(plugins / "mine/x.lua"), "user plugin");

  // A marker with a line end is another build: every file is written again.
  dir.write("plugins/" + std::string(kBundleMarkerName), kId + "\n");
  ASSERT_TRUE(unpack_bundle(bundle, plugins, kId).ok());
  EXPECT_EQ(read_file(plugins / "w/a.lua"), "A");
  EXPECT_EQ(read_file(plugins / kBundleMarkerName), kId);
}

TEST(PluginBundle, LinkOnTheWayIsRefusedEvenInRepairMode) {
  TempDir dir;
  const fs::path plugins = dir / "plugins";
  const std::string bundle = write_bundle({{"weather/main.lua", "W"}});
  ASSERT_TRUE(unpack_bundle(bundle, plugins, kId).ok());
  fs::remove_all(plugins / "weather");
  fs::create_directories(dir / "elsewhere");
  if (!test::make_folder_link(dir / "elsewhere", plugins / "weather")) GTEST_SKIP() << "this system makes no links";
  Status s = unpack_bundle(bundle, plugins, kId);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "Cannot unpack Vemra plugins through a symbolic link");
  EXPECT_FALSE(fs::exists(dir / "elsewhere/main.lua"));
}

TEST(PluginBundle, EmptyBundleWritesOnlyTheMarker) {
  TempDir dir;
  ASSERT_TRUE(unpack_bundle(write_bundle({}), dir / "a/plugins", kId).ok());
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(dir / "a/plugins")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{kBundleMarkerName});
}

TEST(PluginBundle, CollectedPluginFoldersRoundTrip) {
  TempDir dir;
  dir.write("src/CMakeLists.txt", "not a plugin");
  dir.write("src/weather/main.lua", "W");
  dir.write("src/weather/manifest.json", "{}");
  dir.write("src/steam-games/lib/util.lua", "S");
  auto files = collect_plugin_files(dir / "src");
  ASSERT_TRUE(files.ok()) << files.error().chain();
  EXPECT_EQ(*files, (std::vector<BundleFile>{
                        {"steam-games/lib/util.lua", "S"}, {"weather/main.lua", "W"}, {"weather/manifest.json", "{}"}}));
  ASSERT_TRUE(unpack_bundle(write_bundle(*files), dir / "out", kId).ok());
  EXPECT_EQ(read_file(dir / "out/steam-games/lib/util.lua"), "S");
}

}  // namespace
}  // namespace vemra::launcher
