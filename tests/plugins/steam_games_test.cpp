// The Steam games plugin through the real host, reading Steam folders laid out under a
// temporary HOME (~/.steam/steam and the libraries its libraryfolders.vdf names).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host/plugin_vm.h"
#include "plugins/plugin_harness.h"

namespace vemra::test {
namespace {

namespace fs = std::filesystem;
using plugin::PluginItem;

void write_app(const fs::path& library, const std::string& appid, const std::string& name, const std::string& installdir) {
  write_file(library / "steamapps" / ("appmanifest_" + appid + ".acf"),
        "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"StateFlags\"\t\t\"4\"\n"
        "\t\"installdir\"\t\t\"" + installdir + "\"\n}\n");
}

fs::path steam_root(BundledPlugin& steam) { return steam.home() / ".steam" / "steam"; }
fs::path second_library(BundledPlugin& steam) { return steam.dir().path() / "games-drive" / "SteamLibrary"; }

// Two libraries: the Steam folder itself and one that libraryfolders.vdf adds.
void lay_out_libraries(BundledPlugin& steam) {
  const fs::path root = steam_root(steam);
  const fs::path other = second_library(steam);
  write_file(root / "steamapps" / "libraryfolders.vdf",
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root.string() + "\"\n\t}\n"
        "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + other.string() + "\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n");

  write_app(root, "10", "Alpha Quest", "Alpha Quest");
  const fs::path alpha = root / "steamapps" / "common" / "Alpha Quest";
  write_file(alpha / "alpha.exe", std::string(100, 'x'));
  write_file(alpha / "unins000.exe", std::string(9000, 'x'));
  write_file(alpha / "SetupHelper.EXE", std::string(9000, 'x'));
  write_file(alpha / "bin" / "alpha-bin.exe", std::string(500, 'x'));
  write_file(alpha / "a" / "b" / "alpha-deep.exe", std::string(3000, 'x'));
  write_file(alpha / "a" / "b" / "c" / "too-deep.exe", std::string(8000, 'x'));
  write_file(alpha / "readme.txt", std::string(7000, 'x'));

  write_app(root, "228980", "Steamworks Common Redistributables", "Steamworks Shared");
  write_app(root, "20", "DirectX REDISTRIBUTABLE Pack", "dx");
  write_app(root, "30", "Beta Racer", "Beta Racer");
  write_app(root, "31", "No Folder Name", "");
  write_file(root / "steamapps" / "appmanifest_abc.acf", "\"name\" \"Not An App\" \"installdir\" \"x\"");
  write_file(root / "steamapps" / "appmanifest_32.acf.bak", "\"name\" \"Backup\" \"installdir\" \"x\"");

  write_app(other, "30", "Beta Racer (second copy)", "Beta Racer");
  write_app(other, "40", "Gamma Gardens", "Gamma Gardens");

  const fs::path cache = root / "appcache" / "librarycache";
  write_file(cache / "40_icon.jpg", "jpg");
  write_file(cache / "99_icon.jpg", "not installed");
  write_file(cache / "30" / "library_600x900.jpg", "cover");
  write_file(cache / "30" / "0123abcdef.jpg", "hashed icon");
}

std::vector<std::string> ids(const std::vector<PluginItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

fs::path cache_file() { return plugin::plugin_storage_dir("steam-games") / "steam-games-v2.json"; }

// The stored list as an older run left it.
void write_cache(std::int64_t saved_at, const std::string& games) {
  write_file(cache_file(), "{\"games\":" + games + ",\"saved_at\":" + std::to_string(saved_at) + "}");
}

const std::string kStaleGame =
    R"([{"id":"steam-1","title":"Stale Game","category":"game","subtitle":"Steam","aliases":{},"technical":["1"],"appid":"1","target":"steam://rungameid/1","ranking_bias":0}])";

TEST(SteamGamesPluginTest, DiscoveryFindsTheGamesOfEveryLibrary) {
  BundledPlugin steam("steam-games", {}, "en", lay_out_libraries);
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"alpha", {"steam-10"}},
      {"ALPHA QUEST", {"steam-10"}},
      {"40", {"steam-40"}},
      {"racer", {"steam-30"}},
      {"redistributable", {}},
      {"228980", {}},
      {"no folder", {}},
      {"not an app", {}},
      {"backup", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto items = steam.query(c.query);
    ASSERT_TRUE(items.ok()) << items.error().message();
    EXPECT_EQ(ids(*items), c.ids);
  }

  auto alpha = steam.query("alpha");
  ASSERT_TRUE(alpha.ok() && alpha->size() == 1);
  const PluginItem& game = (*alpha)[0];
  EXPECT_EQ(game.title, "Alpha Quest");
  EXPECT_EQ(game.category, "game");
  EXPECT_EQ(game.subtitle, "Steam");
  EXPECT_TRUE(game.aliases.empty());
  EXPECT_EQ(game.technical, std::vector<std::string>{"10"});
  EXPECT_EQ(game.target, "steam://rungameid/10");
  EXPECT_EQ(game.ranking_bias, 0);
  // The largest program two levels down; uninstallers, set-ups and deeper folders do not count.
  const fs::path program = steam_root(steam) / "steamapps" / "common" / "Alpha Quest" / "a" / "b" / "alpha-deep.exe";
  EXPECT_EQ(game.icon, IconRef{IconRef::System{program.string()}});

  auto racer = steam.query("racer");
  ASSERT_TRUE(racer.ok() && racer->size() == 1);
  EXPECT_EQ((*racer)[0].title, "Beta Racer") << "the first library wins";
}

TEST(SteamGamesPluginTest, LibraryArtworkReplacesTheProgramIcon) {
  BundledPlugin steam("steam-games", {}, "en", lay_out_libraries);
  const fs::path cache = steam_root(steam) / "appcache" / "librarycache";
  struct Case {
    std::string query;
    std::optional<IconRef> icon;
  };
  const Case cases[] = {
      {"gamma", IconRef{IconRef::File{(cache / "40_icon.jpg").string()}}},
      {"racer", IconRef{IconRef::File{(cache / "30" / "0123abcdef.jpg").string()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto items = steam.query(c.query);
    ASSERT_TRUE(items.ok()) << items.error().message();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].icon, c.icon);
  }
}

TEST(SteamGamesPluginTest, EmptyQueryAnswersNothing) {
  BundledPlugin steam("steam-games", {}, "en", lay_out_libraries);
  auto items = steam.query("");
  ASSERT_TRUE(items.ok()) << items.error().message();
  EXPECT_TRUE(items->empty());
}

TEST(SteamGamesPluginTest, WithoutSteamAnEmptyListIsStored) {
  BundledPlugin steam("steam-games");
  auto items = steam.query("anything");
  ASSERT_TRUE(items.ok()) << items.error().message();
  EXPECT_TRUE(items->empty());
  auto stored = json::read_text<json::Value>(read_file(cache_file()));
  ASSERT_TRUE(stored.ok()) << stored.error().message();
  const auto* games = stored->find("games");
  ASSERT_NE(games, nullptr);
  EXPECT_TRUE((games->is_object() && games->as_object().empty()) || (games->is_array() && games->as_array().empty()));
  ASSERT_NE(stored->find("saved_at"), nullptr);
}

TEST(SteamGamesPluginTest, StoredListServesANewStateUntilTheIntervalPasses) {
  BundledPlugin first("steam-games", {}, "en", lay_out_libraries);
  ASSERT_TRUE(fs::exists(cache_file()));
  fs::remove_all(steam_root(first));
  fs::remove_all(second_library(first));
  first.start();  // a new Lua state: the stored list is recent, so Steam is not read again
  auto items = first.query("alpha");
  ASSERT_TRUE(items.ok()) << items.error().message();
  EXPECT_EQ(ids(*items), std::vector<std::string>{"steam-10"});
}

TEST(SteamGamesPluginTest, RefreshIntervalComesFromThePreference) {
  struct Case {
    std::string minutes;
    std::int64_t age;  // seconds since the stored list was saved
    bool refreshed;
  };
  const Case cases[] = {
      {"0", 120, true},       // at least one minute
      {"1", 120, true},
      {"10", 120, false},
      {"10", 700, true},
      {"5000", 3000, false},  // at most a day
      {"5000", 90000, true},
      {"abc", 300, false},    // not a number: the ten minutes stand
      {"abc", 700, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes + " after " + std::to_string(c.age) + "s");
    BundledPlugin steam("steam-games", {{"refresh_minutes", json::Value(c.minutes)}}, "en", [&](BundledPlugin& s) {
      write_cache(std::time(nullptr) - c.age, kStaleGame);
      write_app(steam_root(s), "2", "Fresh Game", "Fresh Game");
    });
    auto items = steam.query("game");
    ASSERT_TRUE(items.ok()) << items.error().message();
    EXPECT_EQ(ids(*items), std::vector<std::string>{c.refreshed ? "steam-2" : "steam-1"});
  }
}

TEST(SteamGamesPluginTest, OlderStoredRecordsFindTheirAppId) {
  const std::string older =
      R"([{"id":"steam-77","title":"Aliased Game","aliases":["77"],"target":"steam://rungameid/77"},)"
      R"({"id":"steam-88","title":"Bare Game","target":"steam://rungameid/88"}])";
  BundledPlugin steam("steam-games", {}, "en", [&](BundledPlugin&) { write_cache(std::time(nullptr), older); });
  struct Case {
    std::string query;
    std::string id;
  };
  const Case cases[] = {{"77", "steam-77"}, {"88", "steam-88"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto items = steam.query(c.query);
    ASSERT_TRUE(items.ok()) << items.error().message();
    ASSERT_EQ(ids(*items), std::vector<std::string>{c.id});
    EXPECT_TRUE((*items)[0].aliases.empty());
    EXPECT_EQ((*items)[0].technical, std::vector<std::string>{c.query});
  }
}

TEST(SteamGamesPluginTest, ShortQueryOverALargeLibraryAnswersWithinTheLimit) {
  BundledPlugin steam("steam-games", {}, "en", [](BundledPlugin& s) {
    for (int i = 1000; i < 1600; ++i) write_app(steam_root(s), std::to_string(i), "Game " + std::to_string(i), "g");
  });
  auto items = steam.query("g");
  ASSERT_TRUE(items.ok()) << items.error().message();
  EXPECT_EQ(items->size(), plugin::kRootQueryLimit);
}

}  // namespace
}  // namespace vemra::test
