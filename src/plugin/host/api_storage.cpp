#include "plugin/host/api_storage_p.h"
#include "plugin/host/plugin_storage.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/known_folders.h"
#include "plugin/host/api_common_p.h"
#include "plugin/host/query_interrupt_p.h"
#include "plugin/host/runtime_context.h"
#include "plugin/protocol_bounds_p.h"
#include "utils/atomic_write.h"
#include "utils/bounded_read.h"
#include "utils/file_access.h"
#include "utils/json/leaf.h"
#include "utils/json/writer.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;

std::optional<std::filesystem::path> portable_dir() {
  return env_path("VEMRA_PORTABLE_DIR");  // set to any value, the empty one included
}

bool is_storage_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

std::optional<fs::path> storage_folder(const PluginRuntimeContext& context) {
  if (context.storage_dir.empty()) return std::nullopt;
  return context.storage_dir;
}

Error storage_too_large() { return Error("plugin storage value is too large"); }

// The byte offset where the first invalid UTF-8 sequence starts.
std::size_t first_invalid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else if (c >= 0x80) return i;
    if (i + n > text.size() || !is_valid_utf8(text.substr(i, n))) return i;
    i += n;
  }
  return i;
}

Result<json::Value> read_storage_file(const fs::path& file, std::uint64_t size) {
  if (size > kMaxStorageValueBytes) return storage_too_large();
  VEMRA_TRY_ASSIGN(std::string bytes, read_file_limited(file, kMaxStorageValueBytes));
  VEMRA_TRY_ASSIGN(json::Value value, json::parse_bytes(bytes));
  VEMRA_TRY(validate_plugin_json(value));
  return value;
}

}  // namespace

// ---- storage folders ----

std::filesystem::path plugin_storage_root() {
  if (const auto portable = portable_dir()) return *portable / "data" / "plugin-data";
  if (auto local = platform::local_app_data_dir()) return *local / "Vemra" / "plugin-data";
  return "plugin-data";
}

std::filesystem::path plugin_storage_dir(std::string_view plugin_id) {
  return plugin_storage_root() / hex_of_bytes(plugin_id);
}

std::optional<std::filesystem::path> legacy_plugin_storage_dir(const std::filesystem::path& storage_dir) {
  const std::filesystem::path name = storage_dir.filename();
  if (const auto portable = portable_dir()) {
    return *portable / "data" / "Zarvo" / "plugin-data" / name;
  }
  if (auto local = platform::local_app_data_dir()) return *local / "Zarvo" / "plugin-data" / name;
  return std::nullopt;
}

Result<fs::path> plugin_storage_file(const std::optional<fs::path>& storage_dir, std::string_view key) {
  bool valid = !key.empty() && key.size() <= kMaxStorageKeyChars && key != "." && key != "..";
  for (const char c : key) valid = valid && is_storage_key_char(c);
  if (!valid) return Error("invalid plugin storage key");
  if (!storage_dir || storage_dir->empty()) return Error("plugin storage is unavailable");
  return *storage_dir / (std::string(key) + ".json");
}

int api_storage_read(lua_State* L) {
  const std::string_view key = check_text_arg(L, 1);
  return run_scripting_body(L, [&]() -> Result<int> {
    const PluginRuntimeContext& context = runtime_context(L);
    VEMRA_TRY_ASSIGN(fs::path file, plugin_storage_file(storage_folder(context), key));
    // Until the key is written here, a value of the former product's folder is read instead.
    const auto present = [](const fs::path& path) {
      const auto facts = file_facts(path);
      return facts.ok() && facts->has_value();
    };
    if (!present(file) && context.legacy_storage_dir) {
      auto legacy = plugin_storage_file(context.legacy_storage_dir, key);
      if (legacy.ok() && present(*legacy)) file = std::move(legacy).value();
    }
    VEMRA_TRY_ASSIGN(const std::optional<FileFacts> found, file_facts(file));
    if (!found) {
      lua_pushnil(L);
      return 1;
    }
    VEMRA_TRY_ASSIGN(json::Value value, read_storage_file(file, found->size));
    json_to_lua_value(L, value);
    return 1;
  });
}

int api_storage_write(lua_State* L) {
  const std::string_view key = check_text_arg(L, 1);
  lua_settop(L, 2);
  return run_scripting_body(L, [&]() -> Result<int> {
    VEMRA_TRY(validate_callback_value(L, 2));
    VEMRA_TRY_ASSIGN(json::Value value, lua_value_to_json(L, 2));
    VEMRA_TRY(validate_plugin_json(value));
    const std::string text = json::value_to_compact(value);
    if (text.size() > kMaxStorageValueBytes) return storage_too_large();
    VEMRA_TRY_ASSIGN(fs::path file, plugin_storage_file(storage_folder(runtime_context(L)), key));
    // The synced write is the slow step: a call stopped by now leaves the stored value as it was.
    raise_pending_interrupt(L);
    VEMRA_TRY(atomic_write_file(file, text));
    return 0;
  });
}

int api_env(lua_State* L) {
  const std::string_view name = check_text_arg(L, 1);
  require_permission(L, PluginPermission::Filesystem);
  return run_scripting_body(L, [&]() -> Result<int> {
    const std::string key(name);
    const auto value = key.find('\0') == std::string::npos ? env_text(key) : std::nullopt;
    push_optional_text(L, value ? std::optional<std::string_view>(*value) : std::nullopt);
    return 1;
  });
}

int api_fs_read_text(lua_State* L) {
  const std::string_view path = check_text_arg(L, 1);
  require_permission(L, PluginPermission::Filesystem);
  return run_scripting_body(L, [&]() -> Result<int> {
    const fs::path file = path_from_utf8(path);
    VEMRA_TRY_ASSIGN(const std::optional<FileFacts> found, file_facts(file));
    if (!found) {
      lua_pushnil(L);
      return 1;
    }
    if (found->kind != FileKind::Regular || found->size > kMaxPluginTextFileBytes) {
      return Error("plugin file is too large or not a file");
    }
    VEMRA_TRY_ASSIGN(std::string text, read_file_limited(file, kMaxPluginTextFileBytes));
    if (!is_valid_utf8(text)) {
      return Error("invalid utf-8 sequence from index " + std::to_string(first_invalid_utf8(text)));
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  });
}

int api_fs_list(lua_State* L) {
  const std::string_view path = check_text_arg(L, 1);
  require_permission(L, PluginPermission::Filesystem);
  lua_settop(L, 1);
  lua_newtable(L);
  return run_scripting_body(L, [&]() -> Result<int> {
    const fs::path folder = path_from_utf8(path);
    VEMRA_TRY_ASSIGN(const auto entries, list_folder(folder, kMaxFolderListEntries));
    if (!entries) return 1;  // the empty table
    lua_Integer count = 0;
    for (const FolderEntry& entry : *entries) {
      const std::string shown_name = path_text(entry.name);
      const std::string shown_path = path_text(folder / entry.name);
      lua_createtable(L, 0, 4);
      lua_pushlstring(L, shown_name.data(), shown_name.size());
      lua_setfield(L, -2, "name");
      lua_pushlstring(L, shown_path.data(), shown_path.size());
      lua_setfield(L, -2, "path");
      lua_pushboolean(L, entry.is_dir);
      lua_setfield(L, -2, "is_dir");
      lua_pushinteger(L, entry.size);
      lua_setfield(L, -2, "size");
      lua_rawseti(L, 2, ++count);
    }
    return 1;
  });
}

}  // namespace vemra::plugin
