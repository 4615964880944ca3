/*
 * Tests startup upkeep on real files in temporary folders: refreshing bundled plugins, copying
 * plugin trees, moving user data into a portable folder and offering a desktop shortcut.
 * Environment variables point the code at its source folders, and results are read back from disk.
 * For the shortcut offer, the dialogs and the shortcut maker are replaced by lambdas that give set
 * answers and record what they were asked or told.
 */
#include "updates/housekeeping_p.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vemra::startup {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

// The plugin file says "old" before the call and "new" if a copy was made. The markers are
// compared exactly: "aaaa" skips the copy, while "aaaa" with a line break, another id or no marker
// causes one.
TEST(SyncBundledPlugins, CopiesOnlyWhenTheMarkersDiffer) {
  TempDir dir;
  dir.write("bundled/.vemra-bundle-build-id", "aaaa");
  dir.write("bundled/weather/main.lua", "new");
  ScopedEnv bundled("VEMRA_BUNDLED_PLUGIN_DIR", (dir / "bundled").c_str());
  struct Case {
    std::optional<std::string> portable_marker;
    bool copies;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{"aaaa", false}, Case{"aaaa\n", true}, Case{"bbbb", true}}) {
    // Starts each case from an empty folder; a marker left by the previous copy would make the
    // next case look up to date.
    fs::remove_all(dir / "portable");
    dir.write("portable/plugins/weather/main.lua", "old");
    if (c.portable_marker) dir.write("portable/plugins/.vemra-bundle-build-id", *c.portable_marker);
    ASSERT_TRUE(sync_bundled_plugins(dir / "portable").ok());
    EXPECT_EQ(read_file(dir / "portable/plugins/weather/main.lua"), c.copies ? "new" : "old")
        << c.portable_marker.value_or("(none)");
    if (c.copies) {
      // The copy brings the marker along, which is what lets the next start skip the work.
      EXPECT_EQ(read_file(dir / "portable/plugins/.vemra-bundle-build-id"), "aaaa");
    }
  }
  // Equal markers: a deleted plugin file stays deleted.
  fs::remove(dir / "portable/plugins/weather/main.lua");
  ASSERT_TRUE(sync_bundled_plugins(dir / "portable").ok());
  EXPECT_FALSE(fs::exists(dir / "portable/plugins/weather/main.lua"));
}

// An unset variable and a bundle without a marker both count as success with nothing to do. The
// check at the end covers both calls, since neither may create the plugins folder.
TEST(SyncBundledPlugins, NothingWithoutTheLauncherOrItsMarker) {
  TempDir dir;
  dir.write("bundled/weather/main.lua", "new");
  {
    ScopedEnv unset("VEMRA_BUNDLED_PLUGIN_DIR", nullptr);
    ASSERT_TRUE(sync_bundled_plugins(dir / "portable").ok());
  }
  {
    ScopedEnv no_marker("VEMRA_BUNDLED_PLUGIN_DIR", (dir / "bundled").c_str());
    ASSERT_TRUE(sync_bundled_plugins(dir / "portable").ok());
  }
  EXPECT_FALSE(fs::exists(dir / "portable/plugins"));
}

TEST(CopyPluginTree, CopiesFilesAndFoldersSkipsLinksKeepsExtras) {
  TempDir dir;
  dir.write("src/a/main.lua", "A");
  dir.write("src/a/deep/x.txt", "X");
  dir.write("outside.txt", "secret");
  // One link points at a file outside the source and the other at a folder inside it; following
  // them would bring in the outside text and a second copy of "a".
  fs::create_symlink(dir / "outside.txt", dir / "src/a/link.txt");
  fs::create_directory_symlink(dir / "src/a", dir / "src/alias");
  dir.write("dst/a/main.lua", "older");
  dir.write("dst/a/mine.lua", "kept");
  // The copy merges into the target: main.lua is overwritten, and mine.lua, absent from the
  // source, stays.
  ASSERT_TRUE(copy_plugin_tree(dir / "src", dir / "dst").ok());
  EXPECT_EQ(read_file(dir / "dst/a/main.lua"), "A");
  EXPECT_EQ(read_file(dir / "dst/a/deep/x.txt"), "X");
  EXPECT_EQ(read_file(dir / "dst/a/mine.lua"), "kept");
  // symlink_status looks at the link itself, so even a copied link with a missing target would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst/a/link.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst/alias")));
}

TEST(CopyPluginTree, FailuresNameTheirStep) {
  TempDir dir;
  dir.write("file", "x");
  dir.write("src/a.lua", "A");
  // A folder cannot be created below a regular file, so this fails on the target side. Only the
  // start of each message is compared, as the rest depends on the system.
  auto no_target = copy_plugin_tree(dir / "src", dir / "file/sub");
  ASSERT_FALSE(no_target.ok());
  EXPECT_TRUE(no_target.error().chain().starts_with("create plugin directory: ")) << no_target.error().chain();
  auto no_source = copy_plugin_tree(dir / "missing", dir / "dst");
  ASSERT_FALSE(no_source.ok());
  EXPECT_TRUE(no_source.error().chain().starts_with("read bundled plugin directory: ")) << no_source.error().chain();
}

// Each item is looked up separately: config.json already exists in the portable folder and is
// kept, the history is found only under zarvo, and the plugins and plugin-data come from different
// folders.
TEST(MigratePortableData, FirstCandidateWinsAndExistingDataIsKept) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "roaming").c_str());
  ScopedEnv data("XDG_DATA_HOME", (dir / "local").c_str());
  dir.write("roaming/vemra/config.json", "ours");
  dir.write("roaming/zarvo/config.json", "former");
  dir.write("roaming/zarvo/history.json", "former history");
  dir.write("local/Vemra/plugins/p/main.lua", "P");
  dir.write("local/Zarvo/plugin-data/p/store.json", "S");
  dir.write("portable/data/config.json", "portable");
  ASSERT_TRUE(migrate_portable_data(dir / "portable").ok());
  EXPECT_EQ(read_file(dir / "portable/data/config.json"), "portable");
  EXPECT_EQ(read_file(dir / "portable/data/history.json"), "former history");
  EXPECT_EQ(read_file(dir / "portable/data/plugins/p/main.lua"), "P");
  EXPECT_EQ(read_file(dir / "portable/data/plugin-data/p/store.json"), "S");

  // With the portable file gone, a second run fills the gap. Both source folders hold a
  // config.json, and "ours" shows that vemra is preferred to zarvo.
  fs::remove(dir / "portable/data/config.json");
  ASSERT_TRUE(migrate_portable_data(dir / "portable").ok());
  EXPECT_EQ(read_file(dir / "portable/data/config.json"), "ours");
}

// The host's lambdas hold `this` and read answer_ and created_ when called, so a test can change
// them between calls. The host must not outlive the fixture.
class ShortcutOffer : public testing::Test {
 protected:
  StartupHost host() {
    StartupHost h;
    h.ask_yes_no = [this](std::string_view q) {
      questions_.emplace_back(q);
      return answer_;
    };
    h.create_desktop_shortcut = [this](const fs::path& exe) -> Result<bool> {
      created_for_ = exe;
      return created_;
    };
    h.show_message = [this](std::string_view text, InfoIcon icon) { messages_.push_back({std::string(text), icon}); };
    h.write_error = [this](std::string_view text) { errors_ += text; };
    return h;
  }
  TempDir dir_;
  // No value means that nobody could be asked, which differs from the answer no.
  std::optional<bool> answer_ = true;
  // True means a shortcut was made, false that one already existed, and an error that it failed.
  Result<bool> created_ = true;
  std::vector<std::string> questions_;
  std::vector<std::pair<std::string, InfoIcon>> messages_;
  std::string errors_;
  fs::path created_for_;
};

TEST_F(ShortcutOffer, AskedOnceAndEachAnswerRecorded) {
  struct Case {
    bool answer;
    Result<bool> created;
    std::vector<std::pair<std::string, InfoIcon>> messages;
    std::string errors;
  };
  // A refusal shows no message. A failure is reported twice, as a message and as error text ending
  // in a line break. The marker is written in all four cases, so a failed creation is not offered
  // again either.
  const std::vector<Case> cases = {
      {false, true, {}, ""},
      {true, true, {{"Vemra 桌面快捷方式已创建。", InfoIcon::Information}}, ""},
      {true, false, {{"Vemra 桌面快捷方式已经存在。", InfoIcon::Information}}, ""},
      {true, Error("disk full"), {{"无法创建 Vemra 桌面快捷方式：disk full", InfoIcon::Error}},
       "could not create Vemra desktop shortcut: disk full\n"},
  };
  for (const Case& c : cases) {
    // Without this, the marker from the previous case would suppress the question.
    fs::remove(dir_ / kShortcutChoiceMarker);
    questions_.clear();
    messages_.clear();
    errors_.clear();
    answer_ = c.answer;
    created_ = c.created;
    offer_desktop_shortcut(dir_ / "vemra", dir_.path(), host());
    EXPECT_EQ(questions_, std::vector<std::string>{"要在桌面创建 Vemra 快捷方式吗？"});
    EXPECT_EQ(messages_, c.messages);
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(read_file(dir_ / kShortcutChoiceMarker), "choice recorded\n");
    // The second call finds the marker and must return without asking, so the question count stays
    // at 1.
    offer_desktop_shortcut(dir_ / "vemra", dir_.path(), host());
    EXPECT_EQ(questions_.size(), 1u) << "asked again";
  }
}

// No answer leaves no marker, so a later start can still ask.
TEST_F(ShortcutOffer, NobodyToAskRecordsNothing) {
  answer_ = std::nullopt;
  offer_desktop_shortcut(dir_ / "vemra", dir_.path(), host());
  EXPECT_FALSE(fs::exists(dir_ / kShortcutChoiceMarker));
  EXPECT_TRUE(messages_.empty());
}

// The marker's folder does not exist, so the choice cannot be stored. The error is reported, and
// the second call asks again because it finds no record.
TEST_F(ShortcutOffer, UnwritableMarkerIsReportedAndAskedAgain) {
  offer_desktop_shortcut(dir_ / "vemra", dir_ / "missing-folder", host());
  EXPECT_TRUE(errors_.starts_with("could not record desktop shortcut choice: ")) << errors_;
  offer_desktop_shortcut(dir_ / "vemra", dir_ / "missing-folder", host());
  EXPECT_EQ(questions_.size(), 2u);
}

}  // namespace
}  // namespace vemra::startup
