/*
 * Checks the saved application index: writing it as compact JSON, reading it back and deciding
 * whether a stored copy may still be used. Data runs from a PersistedAppIndex through the
 * serializer into a string, in one test also through a real file, and then through the
 * deserializer into a value compared with the first. Reading and usability are separate steps: a
 * text with version 10 still reads, and app_index_cache_usable is what turns it down. Paths and
 * plain texts differ too, since a path with bad bytes stops the write while a text is repaired.
 */
#include "core/model/app_index.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/model/model_json.h"
#include "json_test_support.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace vemra {
namespace {

// Builds record number i. The remainders of i decide which optional parts are filled, so a run of
// numbers mixes full and empty fields: number 0 is a Game with a launch entry and a resource icon,
// number 1 an Application with keywords and a system icon. A source other than Desktop is recorded
// as AppsFolder, whichever one was passed.
SearchResult app(std::size_t i, DiscoverySource from) {
  SearchResult r;
  r.id = "app:" + std::to_string(i);
  r.identity = "exe:/usr/bin/app" + std::to_string(i);
  // The two escaped bytes form one valid UTF-8 character, so the round trip also covers text
  // beyond ASCII.
  r.title = "Application " + std::to_string(i) + " \xC3\xA9";
  r.category = i % 3 ? ResultCategory::Application : ResultCategory::Game;
  r.aliases = {"a" + std::to_string(i)};
  if (i % 2) r.metadata.keywords = {"k", "w" + std::to_string(i)};
  r.location = "/usr/share/applications";
  r.launch_target = Path("/usr/bin/app" + std::to_string(i));
  r.source = from == DiscoverySource::Desktop ? AppSource(AppSourceKind::Desktop) : AppSource(AppSourceKind::AppsFolder);
  r.sources = {r.source};
  if (i % 5 == 0) {
    r.launch_entries = {LaunchEntry{AppSourceKind::StartMenu, Path("/m/" + std::to_string(i) + ".desktop"),
                                    r.launch_target, "--x", {}, IconSpec::system(r.launch_target)}};
  }
  r.actions = {Action{Action::OpenDetail{}}};
  r.icon = i % 7 ? IconSpec::system(r.launch_target) : IconSpec::resource("/icons/" + std::to_string(i) + ".svg");
  // The cast comes first so that the subtraction is signed; i % 11 on its own is unsigned and
  // would wrap below zero. Number 3 gives 3 - 5 = -2, and the whole range is -5 to 5.
  r.ranking_bias = static_cast<std::int32_t>(i % 11) - 5;
  return r;
}

// Fills three sources with 4000 records each, 12000 in all, to test the size limit and the round
// trip on a big index.
PersistedAppIndex large_index() {
  PersistedAppIndex index;
  index.config.indexed_directories = {"/home/u/Tools", "/opt/apps/"};
  index.config.indexed_extensions = {"desktop", "sh"};
  const DiscoverySource sources[] = {DiscoverySource::AppsFolder, DiscoverySource::Desktop,
                                     DiscoverySource::CustomDirectories};
  // Runs on across the sources, so the second one starts at record 4000 and no id or identity
  // occurs twice.
  std::size_t next = 0;
  for (DiscoverySource source : sources) {
    std::vector<SearchResult> records;
    for (std::size_t i = 0; i < 4000; ++i) records.push_back(app(next++, source));
    index.sources.emplace_back(source, std::move(records));
    // The base is above the largest signed 64-bit number, so a fingerprint that passed through a
    // signed integer or a double would not come back equal. By this point next is 4000, 8000 or
    // 12000, which gives each source its own value.
    index.source_fingerprints.emplace_back(source, 0xfedcba9876543210ull + next);
    index.source_indexed_at.emplace_back(source, 1700000000 + next);
  }
  return index;
}

TEST(AppIndexTest, LargeIndexRoundTripsThroughTheCacheFile) {
  const PersistedAppIndex index = large_index();
  std::string text;
  ASSERT_TRUE(serialize_persisted_app_index_compact(index, text).ok());
  // A line break inside a string would be escaped in JSON, so a raw one could come only from
  // layout.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_LE(text.size(), kAppIndexCacheMaxBytes);

  test::TempDir dir;
  // Going through the disk also shows that the bytes survive being written to a file and read
  // again.
  const auto path = dir.write("app-index-v11.json", text);
  auto back = deserialize_persisted_app_index(test::read_file(path));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, index);
  EXPECT_TRUE(app_index_cache_usable(*back, index.config));
}

// ControlPanel is placed in all three lists, at different positions, and must vanish from each
// without disturbing StartMenu. Its record carries AppsFolder as its own source, so the choice has
// to rest on the discovery source that keys the list.
TEST(AppIndexTest, CompactTextOfASmallCacheLeavesControlPanelOut) {
  PersistedAppIndex index;
  index.source_fingerprints = {{DiscoverySource::StartMenu, 7}, {DiscoverySource::ControlPanel, 8}};
  index.source_indexed_at = {{DiscoverySource::ControlPanel, 9}, {DiscoverySource::StartMenu, 1700000000}};
  index.sources = {{DiscoverySource::ControlPanel, {app(1, DiscoverySource::ControlPanel)}},
                   {DiscoverySource::StartMenu, {}}};
  std::string text;
  ASSERT_TRUE(serialize_persisted_app_index_compact(index, text).ok());
  // The default extensions differ between systems.
#ifdef _WIN32
  const std::string extensions = R"(["lnk","url","exe"])";
#else
  const std::string extensions = R"(["desktop","lnk","url"])";
#endif
  // The control_panel setting stays in the config although the lists lose that source; dropping it
  // would make the stored settings differ from the current ones. StartMenu has no records but is
  // still written, as a pair with an empty list.
  EXPECT_EQ(text,
            R"({"version":11,"config":{"store_apps":true,"start_menu":true,"desktop":true,"control_panel":true,)"
            R"("indexed_directories":[],"indexed_extensions":)" + extensions + "},"
            R"("source_fingerprints":[["StartMenu",7]],"source_indexed_at":[["StartMenu",1700000000]],)"
            R"("sources":[["StartMenu",[]]]})");
}

// Calls the writer that takes the config and the lists as separate arguments, with no
// PersistedAppIndex built first, and checks that the ordinary reader understands its output. The
// two empty arguments leave the fingerprints and times without pairs.
TEST(AppIndexTest, WriterTakesTheWorkersListsWithoutCopies) {
  const std::vector<SearchResult> desktop = {app(1, DiscoverySource::Desktop), app(2, DiscoverySource::Desktop)};
  const AppIndexCacheSource sources[] = {{DiscoverySource::Desktop, desktop}};
  std::string text;
  ASSERT_TRUE(serialize_app_index_cache(text, ProviderConfig{}, {}, {}, sources).ok());
  auto back = deserialize_persisted_app_index(text);
  ASSERT_TRUE(back.ok()) << back.error().message();
  // Has to stop the test on failure, since the next line indexes the first element.
  ASSERT_EQ(back->sources.size(), 1u);
  EXPECT_EQ(back->sources[0].second, desktop);
}

// A path with replaced bytes would name a different file, so the writer reports an error instead.
// The rule is tried on a record's launch target and on a folder in the settings.
TEST(AppIndexTest, PathThatIsNotUtf8StopsTheWrite) {
  PersistedAppIndex index;
  SearchResult bad = app(1, DiscoverySource::Desktop);
  bad.launch_target = Path(test::path_without_utf8_form());
  index.sources = {{DiscoverySource::Desktop, {bad}}};
  std::string text;
  Status s = serialize_persisted_app_index_compact(index, text);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "path contains invalid UTF-8 characters");

  PersistedAppIndex bad_config;
  bad_config.config.indexed_directories = {test::path_without_utf8_form()};
  text.clear();
  s = serialize_persisted_app_index_compact(bad_config, text);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "path contains invalid UTF-8 characters");
}

// Display texts get U+FFFD, the bytes EF BF BD, in place of a broken byte, because JSON text must
// be valid UTF-8 to be read again. The index that comes back therefore differs from the one
// written.
TEST(AppIndexTest, TextsThatAreNotUtf8AreRepairedSoTheCacheReadsBack) {
  PersistedAppIndex index;
  SearchResult record = app(1, DiscoverySource::Desktop);
  record.title = "Caf\xE9";
  index.sources = {{DiscoverySource::Desktop, {record}}};
  // The x after the escape is an ordinary letter: it is no hex digit, so the escape ends before
  // it.
  index.config.indexed_extensions = {"\xFFx"};
  std::string text;
  ASSERT_TRUE(serialize_persisted_app_index_compact(index, text).ok());
  auto back = deserialize_persisted_app_index(text);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->sources[0].second[0].title, "Caf\xEF\xBF\xBD");
  EXPECT_EQ(back->config.indexed_extensions[0], "\xEF\xBF\xBDx");
}

TEST(AppIndexTest, ReadingRules) {
  const std::string config = *json::to_compact(ProviderConfig{});
  const auto doc = [&](const std::string& members) { return "{" + members + "}"; };
  // Leaves out the sources member, so each case can append its own or show what its absence gives.
  const std::string head = R"("version":11,"config":)" + config + R"(,"source_fingerprints":[],"source_indexed_at":[])";
  struct Case {
    std::string input;
    std::string error;  // empty: reads
  };
  // Unknown members are skipped and version 10 is accepted, while a repeated or absent member is
  // an error. The index also reads as an array of its five fields in order: four elements give an
  // invalid length, and a sixth gives trailing characters. The pairs inside the lists follow the
  // same pattern with a size of 2.
  const std::vector<Case> cases = {
      {doc(head + R"(,"sources":[])"), ""},
      {doc(head + R"(,"sources":[],"extra":{"a":[1]})"), ""},
      {doc(R"("version":10,"config":)" + config + R"(,"source_fingerprints":[],"source_indexed_at":[],"sources":[])"), ""},
      {"[11," + config + ",[],[],[]]", ""},
      {doc(head), "missing field `sources`"},
      {doc(R"("config":)" + config + R"(,"source_fingerprints":[],"source_indexed_at":[],"sources":[])"),
       "missing field `version`"},
      {doc(head + R"(,"sources":[],"config":{})"), "duplicate field `config`"},
      {"[11," + config + ",[],[]]", "invalid length 4, expected struct PersistedAppIndex with 5 elements"},
      {"[11," + config + ",[],[],[],1]", "trailing characters"},
      {"5", "invalid type: integer `5`, expected struct PersistedAppIndex"},
      {doc(R"("version":-1,"config":)" + config + R"(,"source_fingerprints":[],"source_indexed_at":[],"sources":[])"),
       "invalid value: integer `-1`, expected u32"},
      {doc(head + R"(,"sources":[["StartMenu"]])"), "invalid length 1, expected a tuple of size 2"},
      {doc(head + R"(,"sources":[[]])"), "invalid length 0, expected a tuple of size 2"},
      {doc(head + R"(,"sources":[["StartMenu",[],[]]])"), "trailing characters"},
      {doc(head + R"(,"sources":[["StartMenu",5]])"), "invalid type: integer `5`, expected a sequence"},
      {doc(head + R"(,"sources":{})"), "invalid type: map, expected a sequence"},
      {doc(head + R"(,"sources":["StartMenu"])"), R"(invalid type: string "StartMenu", expected a tuple of size 2)"},
      {doc(head + R"(,"sources":[["Folder",[]]])"),
       "unknown variant `Folder`, expected one of `AppsFolder`, `PackagedApps`, `StoreApps`, `StartMenu`, "
       "`Desktop`, `ControlPanel`, `CustomDirectories`"},
      {doc(head + R"(,"sources":[["StartMenu",[{}]]])"), "missing field `id`"},
      {doc(R"("version":11,"config":)" + config +
           R"(,"source_fingerprints":[["Desktop",-1]],"source_indexed_at":[],"sources":[])"),
       "invalid value: integer `-1`, expected u64"},
      {doc(R"("version":11,"config":)" + config +
           R"(,"source_fingerprints":[["Desktop",1.0]],"source_indexed_at":[],"sources":[])"),
       "invalid type: floating point `1.0`, expected u64"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_persisted_app_index(c.input);
    EXPECT_EQ(read.ok() ? "" : test::without_position(read.error().message()), c.error) << c.input;
  }
}

// The lists are sequences of pairs, not maps, so a second Desktop entry neither replaces the first
// nor counts as a duplicate. The empty config object reads as well.
TEST(AppIndexTest, LaterPairsOfOneSourceAreKeptInOrder) {
  const std::string text = R"({"version":11,"config":{},"source_fingerprints":[],)"
                           R"("source_indexed_at":[["Desktop",1],["Desktop",2]],"sources":[]})";
  auto read = deserialize_persisted_app_index(text);
  ASSERT_TRUE(read.ok()) << read.error().message();
  const std::vector<SourceNumber> expected = {{DiscoverySource::Desktop, 1}, {DiscoverySource::Desktop, 2}};
  EXPECT_EQ(read->source_indexed_at, expected);
}

TEST(AppIndexTest, CacheIsUsableOnlyWithItsVersionAndTheCurrentSettings) {
  PersistedAppIndex stored;
  stored.config.indexed_directories = {"/home/u/Tools/"};
  stored.config.indexed_extensions = {"desktop", "sh"};
  ProviderConfig current = stored.config;
  // Spelled differently from the stored folder on purpose: a trailing or doubled separator must
  // not make the cache unusable.
  current.indexed_directories = {"/home/u//Tools"};

  struct Case {
    const char* what;
    std::function<void(PersistedAppIndex&, ProviderConfig&)> change;
    bool usable;
  };
  // The first case changes nothing and shows that the two spellings match. Each other case changes
  // one thing, and that alone must be enough for a refusal; even the order and letter case of the
  // extensions count.
  const std::vector<Case> cases = {
      {"folder with trailing separator", [](PersistedAppIndex&, ProviderConfig&) {}, true},
      {"version 10", [](PersistedAppIndex& s, ProviderConfig&) { s.version = 10; }, false},
      {"extensions in another order", [](PersistedAppIndex&, ProviderConfig& c) { c.indexed_extensions = {"sh", "desktop"}; }, false},
      {"extension case", [](PersistedAppIndex&, ProviderConfig& c) { c.indexed_extensions = {"Desktop", "sh"}; }, false},
      {"one folder more", [](PersistedAppIndex&, ProviderConfig& c) { c.indexed_directories.push_back("/opt"); }, false},
      {"folder case", [](PersistedAppIndex&, ProviderConfig& c) { c.indexed_directories = {"/home/u/tools"}; }, false},
      {"desktop off", [](PersistedAppIndex&, ProviderConfig& c) { c.desktop = false; }, false},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case keep one change from leaking into the next.
    PersistedAppIndex s = stored;
    ProviderConfig cur = current;
    c.change(s, cur);
    EXPECT_EQ(app_index_cache_usable(s, cur), c.usable) << c.what;
  }
}

}  // namespace
}  // namespace vemra
