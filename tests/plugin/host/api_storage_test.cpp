#include "plugin/host/api_storage_p.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "plugin/host/fixtures/scripting/scripting_state.h"
#include "support/links.h"
#include "support/temp_dir.h"
#include "utils/native_path.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;
using test::json_of;
using test::ScriptingState;

class StorageTest : public testing::Test {
 protected:
  StorageTest() {
    // The plugin id's bytes in hexadecimal, under the portable data folder.
    EXPECT_EQ(s_.context().storage_dir, s_.data_dir() / "plugin-data" / "746573742d706c7567696e");
  }

  fs::path file(const std::string& key) const { return s_.context().storage_dir / (key + ".json"); }

  vemra::test::TempDir dir_;
  mutable ScriptingState s_;
};

TEST_F(StorageTest, ValuesRoundTripAsCompactJsonFiles) {
  auto read_back = s_.run("vemra.storage_write('state', {b = {1, 2.5, 'x'}, a = {}, c = true}) return vemra.storage_read('state')");
  ASSERT_TRUE(read_back.ok()) << read_back.error().message();
  EXPECT_EQ(read_back.value(), json_of(R"({"a":{},"b":[1,2.5,"x"],"c":true})"));
  EXPECT_EQ(vemra::test::read_file(file("state")), R"({"a":{},"b":[1,2.5,"x"],"c":true})");
  // An array read back stays an array, even when empty.
  EXPECT_EQ(s_.run("vemra.storage_write('list', setmetatable({}, getmetatable(vemra.storage_read('state').b))) "
                   "return vemra.storage_read('list')").value(),
            json_of("[]"));
}

TEST_F(StorageTest, AKeyNeverWrittenReadsAsNilAndAStoredNilAsJsonNull) {
  EXPECT_EQ(s_.run("return vemra.storage_read('never') == nil").value(), json_of("true"));
  EXPECT_EQ(s_.run("vemra.storage_write('empty') local v = vemra.storage_read('empty') "
                   "return {type(v), v ~= nil}").value(),
            json_of(R"(["userdata", true])"));
  EXPECT_EQ(vemra::test::read_file(file("empty")), "null");
}

TEST_F(StorageTest, KeysStayInsideTheStorageFolder) {
  struct KeyCase {
    std::string key;
    bool valid;
  };
  const KeyCase cases[] = {
      {std::string(128, 'k'), true}, {"a..b", true}, {".hidden", true}, {"ver1.2_x-y", true}, {"42", true},
      {std::string(129, 'k'), false}, {"", false}, {".", false}, {"..", false}, {"a b", false},
      {"a/b", false}, {"../escape", false}, {"/tmp/abs", false}, {"a\\b", false}, {"caf\xC3\xA9", false},
      {std::string("nul\0x", 5), false},
  };
  for (const auto& c : cases) {
    lua_pushlstring(s_.state(), c.key.data(), c.key.size());
    lua_setglobal(s_.state(), "key");
    const std::string error = s_.error_of("vemra.storage_write(key, 1)");
    if (c.valid) {
      EXPECT_EQ(error, "") << c.key;
      EXPECT_TRUE(fs::exists(file(c.key))) << c.key;
    } else {
      EXPECT_EQ(error, "invalid plugin storage key") << c.key;
      EXPECT_EQ(s_.error_of("vemra.storage_read(key)"), "invalid plugin storage key") << c.key;
    }
  }
  // Only the storage folder was written to.
  for (const auto& entry : fs::recursive_directory_iterator(s_.data_dir())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.path().parent_path(), s_.context().storage_dir) << entry.path();
    }
  }
}

TEST_F(StorageTest, WithoutAFolderTheKeyIsCheckedFirst) {
  s_.context().storage_dir.clear();
  EXPECT_EQ(s_.error_of("vemra.storage_write('..', 1)"), "invalid plugin storage key");
  EXPECT_EQ(s_.error_of("vemra.storage_write('fine', 1)"), "plugin storage is unavailable");
  EXPECT_EQ(s_.error_of("vemra.storage_read('fine')"), "plugin storage is unavailable");
  // The value is converted before the key is looked at.
  EXPECT_TRUE(s_.error_of("vemra.storage_write('..', print)").starts_with("unsupported value type `function`"));
}

TEST_F(StorageTest, AFailedWriteKeepsTheFormerValue) {
  ASSERT_EQ(s_.error_of("vemra.storage_write('k', {v = 1})"), "");
  EXPECT_TRUE(s_.error_of("vemra.storage_write('k', {v = print})").starts_with("unsupported value type `function`"));
  EXPECT_EQ(s_.error_of("local t = {} t.self = t vemra.storage_write('k', t)").empty(), false);
  EXPECT_EQ(vemra::test::read_file(file("k")), R"({"v":1})");
  // A storage folder that cannot be made: the write fails and nothing is left behind.
  s_.context().storage_dir = dir_.write("blocker", "a file") / "sub";
  EXPECT_NE(s_.error_of("vemra.storage_write('k', 2)"), "");
}

TEST_F(StorageTest, StoredTextIsBoundedAt8MiBInclusive) {
  // 1,398,100 control characters written as \u0001 (6 bytes each), plus letters and quotes.
  const std::string fits = "vemra.storage_write('big', string.rep('\\1', 1398100) .. string.rep('a', 6))";
  ASSERT_EQ(s_.error_of(fits), "");
  EXPECT_EQ(fs::file_size(file("big")), kMaxStorageValueBytes);
  EXPECT_EQ(s_.run("return #vemra.storage_read('big')").value(), json_of("1398106"));
  EXPECT_EQ(s_.error_of("vemra.storage_write('big', string.rep('\\1', 1398100) .. string.rep('a', 7))"),
            "plugin storage value is too large");
  EXPECT_EQ(fs::file_size(file("big")), kMaxStorageValueBytes);
  // A file put there by other means is refused on reading.
  std::ofstream(file("placed"), std::ios::binary) << '"' << std::string(kMaxStorageValueBytes - 1, 'a') << '"';
  EXPECT_EQ(s_.error_of("vemra.storage_read('placed')"), "plugin storage value is too large");
}

TEST_F(StorageTest, LegacyValuesAreReadUntilTheKeyIsWrittenAgain) {
  ASSERT_TRUE(s_.context().legacy_storage_dir.has_value());
  const fs::path legacy = *s_.context().legacy_storage_dir / "theme.json";
  fs::create_directories(legacy.parent_path());
  std::ofstream(legacy) << R"({"dark":true})";
  EXPECT_EQ(s_.run("return vemra.storage_read('theme')").value(), json_of(R"({"dark":true})"));
  ASSERT_EQ(s_.error_of("vemra.storage_write('theme', {dark = false})"), "");
  EXPECT_EQ(s_.run("return vemra.storage_read('theme')").value(), json_of(R"({"dark":false})"));
  EXPECT_EQ(vemra::test::read_file(legacy), R"({"dark":true})");
}

TEST_F(StorageTest, ADamagedFileIsAnErrorAndStaysAsItWas) {
  fs::create_directories(s_.context().storage_dir);
  std::ofstream(file("bad")) << "{not json";
  EXPECT_NE(s_.error_of("vemra.storage_read('bad')"), "");
  EXPECT_EQ(vemra::test::read_file(file("bad")), "{not json");
}

class FileViewTest : public testing::Test {
 protected:
  vemra::test::TempDir dir_;
  ScriptingState s_{{PluginPermission::Filesystem}};

  void set_path(const fs::path& path) {
    lua_pushstring(s_.state(), path_text(path).c_str());
    lua_setglobal(s_.state(), "path");
  }
};

TEST_F(FileViewTest, WithoutTheFilesystemPermissionNothingIsRead) {
  ScriptingState denied;
  for (const char* chunk : {"vemra.env('HOME')", "vemra.fs_read_text('/etc/hostname')", "vemra.fs_list('/')"}) {
    EXPECT_EQ(denied.error_of(chunk), "plugin permission required: filesystem") << chunk;
  }
  // Arguments are converted before the permission is checked.
  EXPECT_TRUE(denied.error_of("vemra.fs_list()").starts_with("bad argument #1 to 'fs_list'"));
}

TEST_F(FileViewTest, EnvGivesSetVariablesAndNilOtherwise) {
  vemra::test::ScopedEnv set("VEMRA_SCRIPTING_TEST", "value");
  vemra::test::ScopedEnv unset("VEMRA_SCRIPTING_UNSET", nullptr);
  EXPECT_EQ(s_.run("return {vemra.env('VEMRA_SCRIPTING_TEST'), vemra.env('VEMRA_SCRIPTING_UNSET') == nil}").value(),
            json_of(R"(["value", true])"));
#if !defined(_WIN32)
  // Bytes that are no text (a Windows environment holds UTF-16 text only).
  vemra::test::ScopedEnv binary("VEMRA_SCRIPTING_BINARY", "\xff");
  EXPECT_EQ(s_.run("return vemra.env('VEMRA_SCRIPTING_BINARY') == nil").value(), json_of("true"));
#endif
}

TEST_F(FileViewTest, ReadTextIsBoundedToRegularFilesOf4MiB) {
  struct Case {
    std::string name;
    std::string content;
    std::string expected;  // error text, or "" when the text comes back whole
  };
  const Case cases[] = {
      {"exact.txt", std::string(kMaxPluginTextFileBytes, 'x'), ""},
      {"over.txt", std::string(kMaxPluginTextFileBytes + 1, 'x'), "plugin file is too large or not a file"},
      {"bom.txt", "\xEF\xBB\xBFhello", ""},
      {"latin1.txt", "ab\xE9", "invalid utf-8 sequence from index 2"},
      {"empty.txt", "", ""},
  };
  for (const auto& c : cases) {
    set_path(dir_.write(c.name, c.content));
    auto got = s_.run("return vemra.fs_read_text(path)");
    if (c.expected.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
      EXPECT_TRUE(got.value().is_string() && got.value().as_string() == c.content) << c.name;
    } else {
      EXPECT_EQ(got.ok() ? std::string("no error") : got.error().message(), c.expected) << c.name;
    }
  }
  set_path(dir_.path());
  EXPECT_EQ(s_.error_of("vemra.fs_read_text(path)"), "plugin file is too large or not a file");
  set_path(dir_ / "missing" / "file.txt");
  EXPECT_EQ(s_.run("return vemra.fs_read_text(path) == nil").value(), json_of("true"));
}

TEST_F(FileViewTest, ListGivesEntryTablesAndNoFolderForLinks) {
  dir_.write("list/a.txt", "12345");
  fs::create_directories(dir_ / "list" / "sub");
  if (!vemra::test::make_folder_link(dir_ / "list" / "sub", dir_ / "list" / "link")) GTEST_SKIP() << "no links here";
  set_path(dir_ / "list");
  auto got = s_.run(R"(
    local out = {}
    for _, e in ipairs(vemra.fs_list(path)) do
      out[e.name] = {e.path == path .. '/' .. e.name, e.is_dir, math.type(e.size) == 'integer' and e.size or 'bad'}
    end
    return out)");
  ASSERT_TRUE(got.ok()) << got.error().message();
  ASSERT_EQ(got.value().as_object().size(), 3u);
  EXPECT_EQ(*got.value().find("a.txt"), json_of("[true, false, 5]"));
  EXPECT_EQ(got.value().find("sub")->as_array()[1], json_of("true"));
  EXPECT_EQ(got.value().find("link")->as_array()[1], json_of("false"));
}

TEST_F(FileViewTest, ListOfAMissingFolderIsEmptyAndOfAFileAnError) {
  set_path(dir_ / "missing");
  EXPECT_EQ(s_.run("return #vemra.fs_list(path)").value(), json_of("0"));
  set_path(dir_.write("plain.txt", "x"));
  EXPECT_EQ(s_.error_of("vemra.fs_list(path)"), "Not a directory (os error 20)");
}

TEST_F(FileViewTest, ListStopsAt4096Entries) {
  for (int i = 0; i < 5000; ++i) std::ofstream(dir_ / ("f" + std::to_string(i)));
  set_path(dir_.path());
  EXPECT_EQ(s_.run("return #vemra.fs_list(path)").value(), json_of("4096"));
}

}  // namespace
}  // namespace vemra::plugin
