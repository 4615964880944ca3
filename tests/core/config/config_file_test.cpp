/*
 * Exercises the loading and saving of the configuration against real files in a temporary folder.
 * A typical test puts a file where the fixture's folders point, calls a load or save function, and
 * then checks three results together: the returned record, what is on disk, and the text sent to
 * stderr. The tests depend on process-wide state, namely environment variables and the per-user
 * folder, so these must be set before the call whose path they steer. The hotkey marker file links
 * one load to the next, because its presence decides whether an old default hotkey is still
 * replaced.
 */
#include "core/config/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "core/config/config_json.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"
#include "utils/atomic_write.h"
#include "utils/json/leaf.h"

namespace vemra {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

// Private per-user folders inside a temporary folder, portable mode off.
class ConfigFileTest : public testing::Test {
 protected:
  // Must stay declared ahead of folders: members are built in declaration order, and folders is
  // constructed from this folder's path.
  TempDir dir;
  test::PrivateUserFolders folders{dir.path()};

  // Spelled out by hand instead of calling data_dir(), so that the tests compare the code with an
  // independent path.
  fs::path config_dir() const { return folders.roaming() / "vemra"; }
  // Its presence means that the check for the old default hotkey has already been made. The name
  // is part of the on-disk format: with another name, existing users would go through the change
  // again.
  fs::path marker() const { return config_dir() / "hotkey-default-migrated-v1"; }
};

TEST_F(ConfigFileTest, DataFolderIsVemraInTheRoamingFolder) {
  EXPECT_EQ(data_dir(), config_dir());
  EXPECT_EQ(config_file_path(), config_dir() / "config.json");
  EXPECT_EQ(former_config_file_path(), folders.roaming() / "zarvo" / "config.json");
  // Without a roaming folder the data folder falls back to one relative to the current folder, not
  // to an error or an empty path.
  folders.move_roaming(std::nullopt);
  EXPECT_EQ(data_dir(), fs::path(".") / "vemra");
}

#if !defined(_WIN32)
// The variables are layered step by step, each new value replacing the one before. An empty or
// relative XDG_CONFIG_HOME counts as unset, so the path under HOME is still chosen. Only when HOME
// is gone too does the result become relative to the current folder.
TEST_F(ConfigFileTest, DataFolderFollowsXdgConfigHomeThenHome) {
  ScopedEnv home("HOME", (dir / "home").c_str());
  ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(data_dir(), dir / "home" / ".config" / "vemra");
  ScopedEnv empty_xdg("XDG_CONFIG_HOME", "");
  EXPECT_EQ(data_dir(), dir / "home" / ".config" / "vemra");
  ScopedEnv relative_xdg("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(data_dir(), dir / "home" / ".config" / "vemra");
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(data_dir(), fs::path(".") / "vemra");
}
#endif

TEST_F(ConfigFileTest, PortableModeKeepsEverythingInItsDataFolder) {
  // Portable mode replaces the roaming folder as the base: the file sits directly in "data",
  // without a "vemra" level, and the former product's folder is looked for inside "data" as well.
  ScopedEnv on("VEMRA_PORTABLE_DIR", (dir / "stick").string().c_str());
  EXPECT_EQ(config_file_path(), dir / "stick" / "data" / "config.json");
  EXPECT_EQ(former_config_file_path(), dir / "stick" / "data" / "zarvo" / "config.json");
#if !defined(_WIN32)  // the C runtime there cannot hold a variable set to nothing
  // Set but empty still means portable, relative to the current folder.
  ScopedEnv empty("VEMRA_PORTABLE_DIR", "");
  EXPECT_EQ(data_dir(), fs::path("data"));
#endif
}

// A missing file is a normal first start, not a failure, so loaded is true. The defaults are not
// written out; only the marker is, which means that a hotkey chosen later is not mistaken for an
// old default.
TEST_F(ConfigFileTest, NoFileGivesDefaultsAndOnlyTheMarker) {
  const LoadedConfig loaded = load_config_or_default();
  EXPECT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.config, default_config());
  EXPECT_EQ(read_file(marker()), "done\n");
  EXPECT_FALSE(fs::exists(config_dir() / "config.json"));
}

TEST_F(ConfigFileTest, DamagedFileFallsBackToDefaultsAndStaysUntouched) {
  // An object that ends after a comma, as a file cut short would.
  const std::string damaged = "{\"theme\": \"dark\",\n";
  const fs::path path = dir.write("roaming/vemra/config.json", damaged);
  testing::internal::CaptureStderr();
  const LoadedConfig loaded = load_config_or_default();
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(loaded.loaded);
  EXPECT_EQ(loaded.config, default_config());
  EXPECT_EQ(read_file(path), damaged);
  // The chain reads from the outside in: what failed, then the step and the path, then the
  // parser's own words. Those last words are left open here, so only the head and the tail of the
  // message are compared.
  const std::string head = "could not load configuration: parse configuration " + config_file_path().string() + ": ";
  // rfind with position 0 can match only at the start, so this is a "starts with" check that does
  // not scan the rest.
  EXPECT_EQ(messages.rfind(head, 0), 0u) << messages;
  EXPECT_TRUE(messages.ends_with("; using defaults\n")) << messages;
  // The first line feed is also the last character, so the message is exactly one line.
  EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages;
}

#if !defined(_WIN32)
// A FIFO (or anything but a regular file) must not hold up the start waiting for a writer.
TEST_F(ConfigFileTest, ConfigurationThatIsNotARegularFileIsReportedAndLeftInPlace) {
  // mkfifo does not create parent folders, so the data folder has to exist first.
  fs::create_directories(config_dir());
  const fs::path path = config_file_path();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  const LoadedConfig loaded = load_config_or_default();
  // Compared in full, because here the whole text comes from the program and includes the kind of
  // object found.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not load configuration: read configuration " +
                                                        path.string() + ": not a regular file (a FIFO); using defaults\n");
  EXPECT_FALSE(loaded.loaded);
  EXPECT_EQ(loaded.config, default_config());
  EXPECT_TRUE(fs::is_fifo(path));
}

TEST_F(ConfigFileTest, MarkerThatIsNotARegularFileCountsAsPresentAndIsReported) {
  // "Alt+Space" is the old default, which a load without a marker would replace. Its survival
  // below therefore proves that the FIFO was taken as a marker. Writing this file first also
  // creates the folder that mkfifo needs.
  const fs::path path = dir.write("roaming/vemra/config.json", R"({"hotkey": "Alt+Space"})");
  ASSERT_EQ(mkfifo(marker().c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  const LoadedConfig loaded = load_config_or_default();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "hotkey migration marker " + marker().string() + " is not a regular file; left as it is\n");
  // An odd marker is only reported; it does not make the load fail or discard the file's settings.
  EXPECT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.config.hotkey, "Alt+Space");
  EXPECT_TRUE(fs::is_fifo(marker()));
}
#endif

TEST_F(ConfigFileTest, WrongTypeIsReportedWithTheReaderMessage) {
  // An explicit null is not treated like a missing key: the missing key would take its default,
  // while null is a type error.
  const fs::path path = dir.write("roaming/vemra/config.json", R"({"hotkey": null})");
  const Result<Config> config = load_config();
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().chain(), "parse configuration " + config_file_path().string() +
                                        ": invalid type: null, expected a string");
}

TEST_F(ConfigFileTest, TextThatIsNotUtf8IsAReadError) {
  // The byte 0xFF cannot occur in UTF-8 text, although the JSON around it is well formed.
  const fs::path path = dir.write("roaming/vemra/config.json", "{\"font_family\": \"\xff\"}");
  const Result<Config> config = load_config();
  ASSERT_FALSE(config.ok());
  // The outer message says "read", not "parse": the encoding is checked before the parser sees the
  // text. Only the outermost message is compared, not the chain of causes.
  EXPECT_EQ(config.error().message(), "read configuration " + config_file_path().string());
}

TEST_F(ConfigFileTest, FormerProductFileIsCarriedOverOnceAndLeftAlone) {
  // The width of 100 lies below the allowed minimum, so the value shows whether the carried-over
  // settings were also normalised: 100 becomes 420.
  const std::string former = R"({"theme": "dark", "window_width": 100})";
  const fs::path former_path = dir.write("roaming/zarvo/config.json", former);
  const LoadedConfig loaded = load_config_or_default();
  ASSERT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.config.theme, "dark");
  EXPECT_EQ(loaded.config.window_width, 420u);
  EXPECT_EQ(read_file(former_path), former);
  EXPECT_EQ(read_file(marker()), "done\n");
  // The new file must hold the normalised record, not a copy of the former text, and must read
  // back to what the caller received.
  const Result<Config> saved = load_config_from(config_dir() / "config.json");
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value(), loaded.config);
}

TEST_F(ConfigFileTest, DamagedFormerFileCreatesNothing) {
  dir.write("roaming/zarvo/config.json", "[1,");
  testing::internal::CaptureStderr();
  const LoadedConfig loaded = load_config_or_default();
  // Ends the capture and drops the text; the wording for damaged files is checked in another test.
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(loaded.loaded);
  // Falling back to defaults must not write them out, or a file of defaults would take the place
  // of settings that were never read.
  EXPECT_FALSE(fs::exists(config_dir() / "config.json"));
}

TEST_F(ConfigFileTest, PortableFormerFileLivesInsideTheDataFolder) {
  ScopedEnv on("VEMRA_PORTABLE_DIR", (dir / "stick").string().c_str());
  dir.write("stick/data/zarvo/config.json", R"({"language": "en"})");
  const LoadedConfig loaded = load_config_or_default();
  ASSERT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.config.language, "en");
  EXPECT_TRUE(fs::exists(dir / "stick" / "data" / "config.json"));
  EXPECT_EQ(read_file(dir / "stick" / "data" / "hotkey-default-migrated-v1"), "done\n");
  // Portable mode must leave no trace in the ordinary per-user folder, not even an empty one.
  EXPECT_FALSE(fs::exists(config_dir()));
}

TEST_F(ConfigFileTest, OldDefaultHotkeyIsChangedOnceInAnyLetterCase) {
  const fs::path path = dir.write("roaming/vemra/config.json", R"({"hotkey": "aLT+sPACE"})");
  const LoadedConfig first = load_config_or_default();
  ASSERT_TRUE(first.loaded);
  EXPECT_EQ(first.config.hotkey, "Ctrl+Ctrl");
  // The change is saved at once, so the file and the returned record agree even if nothing else is
  // saved in this run.
  EXPECT_NE(read_file(path).find("\"hotkey\": \"Ctrl+Ctrl\""), std::string::npos);
  EXPECT_EQ(read_file(marker()), "done\n");

  // The user picks the old hotkey again on purpose: it stays.
  dir.write("roaming/vemra/config.json", R"({"hotkey": "Alt+Space"})");
  // The same text was replaced on the first load; what differs now is the marker which that load
  // left behind.
  EXPECT_EQ(load_config_or_default().config.hotkey, "Alt+Space");
}

TEST_F(ConfigFileTest, OnlyTheOldDefaultItselfIsMigrated) {
  struct Case {
    // JSON text including its quotes, pasted into the document as it stands. The \t in a raw
    // string is thus a JSON escape that becomes a tab only when parsed.
    const char* stored;
    const char* loaded;
  };
  const Case cases[] = {
      {R"(" alt+space\t")", "Ctrl+Ctrl"},  // compared after trimming
      {R"("Ctrl+Alt+Space")", "Ctrl+Alt+Space"},
      {R"("Alt+Spacebar")", "Alt+Spacebar"},
  };
  for (const Case& c : cases) {
    // Each round leaves a marker behind. Without removing it, the later cases would pass whatever
    // the comparison did.
    fs::remove(marker());
    dir.write("roaming/vemra/config.json", std::string(R"({"hotkey": )") + c.stored + "}");
    EXPECT_EQ(load_config_or_default().config.hotkey, c.loaded) << c.stored;
    // The marker is written even when the hotkey was left alone, since it records that the check
    // took place, not that something changed.
    EXPECT_TRUE(fs::exists(marker()));
  }
}

TEST_F(ConfigFileTest, UnwritableMarkerKeepsTheFileSettings) {
  dir.write("roaming/vemra/config.json", R"({"theme": "light"})");
  // Occupy every temporary name that the marker write may try next, so that write fails.
  const std::uint64_t taken = next_atomic_write_counter();
  for (std::uint64_t n = 1; n <= 256; ++n) {
    // A folder under such a name prevents a file from being created there. The numbers from taken
    // + 1 to taken + 256 are blocked, so trying the next name does not help within that range.
    fs::create_directories(atomic_write_temp_path(marker(), taken + n));
  }
  testing::internal::CaptureStderr();
  const LoadedConfig loaded = load_config_or_default();
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.config.theme, "light");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_NE(messages.find("write hotkey default migration marker"), std::string::npos) << messages;
  // A failed marker write is reported but must not be handled like an unreadable configuration,
  // which would throw away the user's theme.
  EXPECT_EQ(messages.find("using defaults"), std::string::npos) << messages;
}

TEST_F(ConfigFileTest, FormerFileSearchPluginIsFoldedIntoTheFileSearchKeys) {
  const fs::path path = dir.write("roaming/vemra/config.json", R"({
    "plugin_order": ["everything", "calc"],
    "plugins": {"everything": {"enabled": false, "preferences": {"backend": " Everything"},
                               "command_action_words": {"search": [1, "f"]}},
                "calc": {}}})");
  const Result<Config> config = load_config_from(path);
  ASSERT_TRUE(config.ok()) << config.error().chain();
  // The three settings come from different places in the old entry: "enabled", the "backend"
  // preference (trimmed and lower-cased), and the first usable word of the "search" action. The
  // number 1 in that list is passed over instead of failing the load, so the keyword is "f".
  EXPECT_FALSE(config->file_search_enabled);
  EXPECT_EQ(config->file_search_backend, "everything");
  EXPECT_EQ(config->file_search_keyword, "f");
  // Once folded in, the old entry is gone from both the order and the map, so only "calc" is left
  // in each.
  EXPECT_EQ(config->plugin_order, std::vector<std::string>{"calc"});
  EXPECT_EQ(config->plugins.size(), 1u);

  // Keys the file has itself win over the former plugin's.
  dir.write("roaming/vemra/config.json", R"({"file_search_enabled": true, "file_search_keyword": "q",
    "plugins": {"everything": {"enabled": false, "command_action_words": {"search": ["f"]}}}})");
  const Result<Config> own = load_config_from(path);
  ASSERT_TRUE(own.ok()) << own.error().chain();
  EXPECT_TRUE(own->file_search_enabled);
  EXPECT_EQ(own->file_search_keyword, "q");
}

TEST_F(ConfigFileTest, SaveWritesPrettyJsonWithOneTrailingLineFeed) {
  ASSERT_TRUE(save_config(default_config()).ok());
  const std::string text = read_file(config_dir() / "config.json");
  EXPECT_EQ(text.rfind("{\n  \"hotkey\": \"Ctrl+Ctrl\",\n", 0), 0u);
  EXPECT_TRUE(text.ends_with("\n}\n"));
  EXPECT_FALSE(text.ends_with("\n\n"));
}

#if !defined(_WIN32)
// Plugin passwords and keys live in this file.
TEST_F(ConfigFileTest, SavedFileIsReadableByItsOwnerOnly) {
  ASSERT_TRUE(save_config(default_config()).ok());
  // The mask keeps only the permission bits; the result must be exactly 0600, not merely free of
  // access for others.
  EXPECT_EQ(std::filesystem::status(config_dir() / "config.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
#endif

#if !defined(_WIN32)
// Every start saves: a file that already holds the text stays the same file; any other content
// or a readable-by-others file is written anew.
TEST_F(ConfigFileTest, SavingWhatTheFileHoldsLeavesTheFileAlone) {
  struct Case {
    const char* name;
    bool same_text;
    fs::perms perms;
    bool rewritten;
  };
  const Case cases[] = {
      {"same text, private", true, fs::perms::owner_read | fs::perms::owner_write, false},
      {"same text, others may read", true, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, true},
      {"other text", false, fs::perms::owner_read | fs::perms::owner_write, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from nothing, so that the mode or content of the previous case cannot influence this
    // one.
    fs::remove_all(config_dir());
    ASSERT_TRUE(save_config(default_config()).ok());
    const fs::path path = config_file_path();
    const std::string text = read_file(path);
    if (!c.same_text) dir.write("roaming/vemra/config.json", "{\"theme\": \"dark\"}\n");
    // Set after the content is in place, so that the mode under test does not depend on how the
    // file was created.
    fs::permissions(path, c.perms);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(save_config(default_config()).ok());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The write goes through a temporary file and a rename: a new file is a new inode.
    EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten);
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}
#endif

TEST_F(ConfigFileTest, DefaultConfigWrittenToDiskReadsBackEqual) {
  ASSERT_TRUE(save_config(default_config()).ok());
  // Parses the file directly instead of loading it, so that the comparison below sees what was
  // written, before normalising could hide a difference.
  Result<json::Value> document = json::parse_text(read_file(config_file_path()));
  ASSERT_TRUE(document.ok());
  const Result<Config> read = config_from_json_value(std::move(document).value());
  ASSERT_TRUE(read.ok()) << read.error().chain();
  EXPECT_EQ(read.value(), default_config());

  // Loading also normalises, which only puts the default extensions into byte order.
  Config normal = default_config();
#ifdef _WIN32
  normal.providers.indexed_extensions = {"exe", "lnk", "url"};
#endif
  const Result<Config> loaded = load_config_from(config_file_path());
  ASSERT_TRUE(loaded.ok()) << loaded.error().chain();
  EXPECT_EQ(loaded.value(), normal);
  // A second round of saving and loading must change nothing more: normalising a normalised record
  // gives the same record.
  ASSERT_TRUE(save_config(loaded.value()).ok());
  EXPECT_EQ(load_config_from(config_file_path()).value(), normal);
}

TEST_F(ConfigFileTest, UnwritablePathFailsTheSaveAndKeepsTheOldFile) {
  const fs::path path = dir.write("roaming/vemra/config.json", "{\"theme\": \"dark\"}\n");
  Config config = default_config();
  // JSON text has to be UTF-8, so this path has no faithful form in the file. The save fails while
  // building the text, before the existing file is touched.
  config.providers.indexed_directories = {test::path_without_utf8_form()};
  const Status saved = save_config(config);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().chain(), "serialize config: path contains invalid UTF-8 characters");
  EXPECT_EQ(read_file(path), "{\"theme\": \"dark\"}\n");

  // A folder where the data folder should be: the folder cannot be made.
  folders.move_roaming(dir.write("a-file", "x"));
  const Status blocked_save = save_config(default_config());
  ASSERT_FALSE(blocked_save.ok());
  // Only the outer message is compared, since the cause beneath it may be worded by the operating
  // system.
  EXPECT_EQ(blocked_save.error().message(), "create config directory");
}

}  // namespace
}  // namespace vemra
