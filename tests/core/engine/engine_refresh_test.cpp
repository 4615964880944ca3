/*
 * Checks how refresh_query_engine spreads a configuration over the running parts and brings the
 * application index into line with it. The fixture wires a real query engine to recording
 * callbacks, shared flags and a fake discovery, and each refresh test calls Fixture::refresh and
 * then looks at what arrived. The index state lives in the fixture, so a second refresh starts
 * from the result of the first. One further test covers the ordering of plugins on its own.
 */
#include "core/engine/engine_refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core/engine/query_engine.h"
#include "core/engine/search_worker.h"
#include "search_worker_fixture.h"
#include "support/search_providers.h"
#include "support/temp_dir.h"
#include "utils/translation.h"

namespace vemra::engine {
namespace {

using test::TempDir;
using DS = DiscoverySource;

using test_fixture::record;

// Records the sources scanned and gives each one a single recognisable record, such as
// "Desktop:new". Fingerprints are 40 plus the enum value, apart from ControlPanel, which has none.
class FakeDiscovery : public test_fixture::ConcatenatingDiscovery {
 public:
  std::vector<SearchResult> scan_source(DiscoverySource source, const AppIndexState& state) override {
    scans.push_back(source);
    // Copied at scan time, so a test can tell whether the state already held the new settings when
    // the scan ran.
    seen_extensions = state.config.indexed_extensions;
    return {record(std::string(discovery_source_name(source)) + ":new")};
  }
  std::optional<std::uint64_t> source_fingerprint(DiscoverySource source, const AppIndexState&) override {
    if (source == DS::ControlPanel) return std::nullopt;
    return 40 + static_cast<std::uint64_t>(source);
  }
  std::vector<DS> scans;
  std::vector<std::string> seen_extensions;
};

// Counts the calls that bring at least one shortcut. The engine takes ownership of the provider,
// so the count lives in a shared object that the test can still read.
class ShortcutsCounter : public test::ListProvider, public ShortcutReceiver {
 public:
  explicit ShortcutsCounter(std::shared_ptr<std::atomic<int>> calls) : calls_(std::move(calls)) {}
  void set_shortcuts(const std::vector<ShortcutConfig>& s, const ShortcutKeywords&) override {
    if (!s.empty()) ++*calls_;
  }

 private:
  std::shared_ptr<std::atomic<int>> calls_;
};

// The callbacks capture this, so a fixture must stay where it was built and not be copied or
// moved. Its members are initialised before the constructor body, which relies on shortcut_calls
// and file_search being there.
struct Fixture {
  TempDir dir;
  FakeDiscovery discovery;
  std::shared_ptr<std::atomic<int>> shortcut_calls = std::make_shared<std::atomic<int>>(0);
  std::vector<std::string> hotkeys;
  std::vector<std::pair<std::string, std::string>> tray;
  std::vector<Config> posted;
  std::vector<Config> plugin_settings;
  RefreshContext context;
  AppIndexState state;
  SharedFileSearchState file_search = std::make_shared<FileSearchState>();

  Fixture() {
    QueryEngineParts parts;
    parts.file_search_state = file_search;
    parts.calculator = std::make_unique<ShortcutsCounter>(shortcut_calls);
    parts.shortcuts = std::make_unique<ShortcutsCounter>(shortcut_calls);
    context.engine = std::shared_ptr<QueryEngine>(create_query_engine({}, std::move(parts)));
    context.send_hotkey_text = [this](const std::string& h) { hotkeys.push_back(h); };
    context.send_tray_labels = [this](const std::string& s, const std::string& e) { tray.emplace_back(s, e); };
    context.known_plugins = {"weather", "notes", "calc"};
    // The flags start out false, so a true value after a refresh must have been written by it.
    context.theme_follows_system = std::make_shared<std::atomic<bool>>(false);
    context.hide_on_focus_loss = std::make_shared<std::atomic<bool>>(false);
    context.animations_enabled = std::make_shared<std::atomic<bool>>(false);
    context.show_advanced_details = std::make_shared<std::atomic<bool>>(false);
    context.show_advanced_launch_entries = std::make_shared<std::atomic<bool>>(false);
    context.custom_index_folders = std::make_shared<Guarded<std::vector<std::filesystem::path>>>();
    context.apply_plugin_settings = [this](const Config& c) { plugin_settings.push_back(c); };
    context.post_reloaded_config = [this](Config c) { posted.push_back(std::move(c)); };
    state.cache_path = dir / "app-index-v11.json";
    // Desktop has a fingerprint and a time while AppsFolder has only records, which lets the tests
    // follow Desktop's numbers by themselves.
    state.sources = {{DS::AppsFolder, store_records({record("a")})}, {DS::Desktop, store_records({record("d")})}};
    state.source_fingerprints = {{DS::Desktop, 9}};
    state.source_indexed_at = {{DS::Desktop, 5}};
  }
  // 777 is the time of the refresh and turns up as the indexed time of a source that was scanned
  // again.
  void refresh(const Config& config) { refresh_query_engine(context, config, state, discovery, 777); }
};

TEST(RefreshQueryEngine, UnchangedConfigurationStillReachesEveryPartButSavesNoCache) {
  Fixture f;
  Config c;
  c.hotkey = "Alt+Space";
  c.theme = "system";
  c.language = "zh-CN";
  c.show_advanced_details = true;
  c.fuzzy_search = false;
  c.file_search_keyword = " f ";
  // With the same provider settings already in the state, no source counts as changed, so neither
  // a scan nor a cache file may follow.
  f.state.config = c.providers;
  f.refresh(c);
  EXPECT_EQ(f.hotkeys, std::vector<std::string>{"Alt+Space"});
  ASSERT_EQ(f.tray.size(), 1u);
  EXPECT_EQ(f.tray[0].first, translate_text("zh-CN", "", "Settings"));
  EXPECT_EQ(f.tray[0].second, translate_text("zh-CN", "", "Exit"));
  EXPECT_TRUE(f.context.theme_follows_system->load());
  EXPECT_TRUE(f.context.hide_on_focus_loss->load());
  EXPECT_TRUE(f.context.animations_enabled->load());
  EXPECT_TRUE(f.context.show_advanced_details->load());
  // One call each for the calculator and the shortcuts provider, which share the counter.
  EXPECT_EQ(f.shortcut_calls->load(), 2);
  EXPECT_FALSE(f.context.engine->fuzzy_search());
  EXPECT_EQ(f.file_search->keyword, "f");
  EXPECT_EQ(f.plugin_settings.size(), 1u);
  ASSERT_EQ(f.posted.size(), 1u);
  EXPECT_EQ(f.posted[0], c);
  EXPECT_TRUE(f.discovery.scans.empty());
  EXPECT_FALSE(std::filesystem::exists(f.state.cache_path));
}

TEST(RefreshQueryEngine, TurningDesktopOffDropsItsRecordsButKeepsItsStamps) {
  Fixture f;
  Config c;
  c.providers.desktop = false;
  f.refresh(c);
  EXPECT_FALSE(f.state.sources.contains(DS::Desktop));
  // Only the AppsFolder record is left, so the searchable index was rebuilt along with the
  // sources.
  EXPECT_EQ(f.state.index->size(), 1u);
  EXPECT_EQ(f.state.source_fingerprints.at(DS::Desktop), 9u);
  EXPECT_EQ(f.state.source_indexed_at.at(DS::Desktop), 5u);
  EXPECT_TRUE(std::filesystem::exists(f.state.cache_path));
  EXPECT_TRUE(f.discovery.scans.empty());

  c.providers.desktop = true;
  f.refresh(c);
  // Desktop has no records any more and must be scanned again, despite the stamps that were kept;
  // AppsFolder is left alone.
  EXPECT_EQ(f.discovery.scans, std::vector<DS>{DS::Desktop});
  EXPECT_EQ(f.state.sources.at(DS::Desktop)->id(0), "Desktop:new");
  EXPECT_EQ(f.state.source_indexed_at.at(DS::Desktop), 777u);
  // The old 9 gives way to the value from FakeDiscovery, 40 plus 4 for Desktop.
  EXPECT_EQ(f.state.source_fingerprints.at(DS::Desktop), 44u);
}

TEST(RefreshQueryEngine, FolderOrExtensionChangesRescanCustomFolders) {
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> folders_before, folders_after;
    std::vector<std::string> extensions_after;
    bool scanned;
    bool present;
  };
  // The extensions every index starts with, which differ between systems.
  const std::vector<std::string> defaults = ProviderConfig{}.indexed_extensions;
  // A new extension list forces a scan only if there are folders to scan; without folders the old
  // records are simply dropped. Swapping /a and /b counts as a change, but /a/ is still the same
  // folder as /a and keeps its records.
  const Case cases[] = {
      {"extensions only, folders set", {"/a"}, {"/a"}, {"exe"}, true, true},
      {"extensions only, no folders", {}, {}, {"exe"}, false, false},
      {"two folders swapped", {"/a", "/b"}, {"/b", "/a"}, defaults, true, true},
      {"same folder with a trailing separator", {"/a"}, {"/a/"}, defaults, false, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.state.config.indexed_directories = c.folders_before;
    // Old records exist in every row beforehand, so present tells whether the source survived the
    // refresh.
    f.state.sources[DS::CustomDirectories] = store_records({record("custom:old")});
    Config config;
    config.providers.indexed_directories = c.folders_after;
    config.providers.indexed_extensions = c.extensions_after;
    f.refresh(config);
    EXPECT_EQ(!f.discovery.scans.empty(), c.scanned) << c.name;
    if (c.scanned) {
      EXPECT_EQ(f.discovery.seen_extensions, c.extensions_after) << c.name;  // scans see the new settings
    }
    EXPECT_EQ(f.state.sources.contains(DS::CustomDirectories), c.present) << c.name;
    std::vector<std::filesystem::path> folders;
    f.context.custom_index_folders->with([&](auto& v) { folders = v; });
    // The folder list is passed on as configured even when nothing is scanned: /a/ arrives with
    // its separator.
    EXPECT_EQ(folders, c.folders_after) << c.name;
  }
}

TEST(EffectivePluginOrder, KnownConfiguredFirstThenTheRestSorted) {
  // The unknown "gone" and the second "notes" fall out, then calc and weather follow in
  // alphabetical order, not in the order they were known.
  EXPECT_EQ(effective_plugin_order({"notes", "gone", "notes"}, {"weather", "notes", "calc"}),
            (std::vector<std::string>{"notes", "calc", "weather"}));
}

}  // namespace
}  // namespace vemra::engine
