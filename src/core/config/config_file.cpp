#include "core/config/config_file.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

#include "core/config/config_json.h"
#include "core/config/config_normalize.h"
#include "core/model/path.h"
#include "platform/known_folders.h"
#include "utils/atomic_write.h"
#include "utils/bounded_read.h"
#include "utils/json/leaf.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra {
namespace {

constexpr const char* kMarkerName = "hotkey-default-migrated-v1";
constexpr const char* kFormerProductFolder = "zarvo";
// Far above any real settings file; a larger one is damaged and must not exhaust memory.
constexpr std::size_t kConfigFileLimit = 16 * 1024 * 1024;

const char* env(const char* name) { return std::getenv(name); }

std::filesystem::path roaming_app_data() { return platform::roaming_app_data_dir().value_or("."); }

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec;
}

Status create_parent_folders(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return Error::from_errno(ec.value());
  return {};
}

// The settings of the former file-search plugin, for the keys the file does not have itself.
LegacyFileSearch legacy_file_search(const json::Value& document) {
  LegacyFileSearch legacy;
  const json::Value* plugins = document.find("plugins");
  const json::Value* everything = plugins == nullptr ? nullptr : plugins->find("everything");
  if (everything == nullptr || !everything->is_object()) return legacy;
  if (!document.as_object().contains("file_search_backend")) {
    const json::Value* preferences = everything->find("preferences");
    const json::Value* backend = preferences == nullptr ? nullptr : preferences->find("backend");
    if (backend != nullptr && backend->is_string()) legacy.backend = backend->as_string();
  }
  if (!document.as_object().contains("file_search_enabled")) {
    const json::Value* enabled = everything->find("enabled");
    if (enabled != nullptr && enabled->is_bool()) legacy.enabled = enabled->as_bool();
  }
  if (!document.as_object().contains("file_search_keyword")) {
    const json::Value* words = everything->find("command_action_words");
    const json::Value* search = words == nullptr ? nullptr : words->find("search");
    if (search != nullptr && search->is_array()) {
      for (const json::Value& word : search->as_array()) {
        if (!word.is_string()) continue;
        legacy.keyword = word.as_string();
        break;
      }
    }
  }
  return legacy;
}

}  // namespace

Result<Config> load_config_from(const std::filesystem::path& path) {
  Result<std::string> text = read_file_limited(path, kConfigFileLimit);
  if (!text.ok()) {
    if (text.error().os_code() == ENOENT) return default_config();
    return std::move(text).error().context("read configuration " + native_path_text(path));
  }
  if (!is_valid_utf8(text.value())) {
    return Error("read configuration " + native_path_text(path),
                 Error("stream did not contain valid UTF-8"));
  }
  const std::string parse_context = "parse configuration " + native_path_text(path);
  Result<json::Value> document = json::parse_text(text.value());
  if (!document.ok()) return std::move(document).error().context(parse_context);
  // The former file-search plugin's entry is dropped after its settings are taken over; a value
  // of it that the present plugin record would not accept must not fail the whole file.
  json::Value record_part = document.value();
  if (json::Value* plugins = record_part.find("plugins"); plugins != nullptr && plugins->is_object()) {
    plugins->as_object().erase("everything");
  }
  Result<Config> config = config_from_json_value(std::move(record_part));
  if (!config.ok()) return std::move(config).error().context(parse_context);
  normalize_config(config.value(), legacy_file_search(document.value()));
  return config;
}

std::filesystem::path data_dir() {
  if (const char* portable = env("VEMRA_PORTABLE_DIR")) {
    return std::filesystem::path(portable) / "data";
  }
  return roaming_app_data() / "vemra";
}

std::filesystem::path config_file_path() { return data_dir() / "config.json"; }

std::filesystem::path former_config_file_path() {
  if (const char* portable = env("VEMRA_PORTABLE_DIR")) {
    return std::filesystem::path(portable) / "data" / kFormerProductFolder / "config.json";
  }
  return roaming_app_data() / kFormerProductFolder / "config.json";
}

Status migrate_default_hotkey(Config& config, const std::filesystem::path& config_path) {
  const std::filesystem::path marker = config_path.parent_path() / kMarkerName;
  std::error_code ec;
  if (const auto type = std::filesystem::status(marker, ec); !ec) {
    // Only its existence counts; something else in its place is left as it is.
    if (!std::filesystem::is_regular_file(type)) {
      std::cerr << "hotkey migration marker " << native_path_text(marker) << " is not a regular file; left as it is\n";
    }
    return {};
  }
  if (config.hotkey.size() == 9 && equals_ignore_ascii_case(config.hotkey, "Alt+Space")) {
    config.hotkey = "Ctrl+Ctrl";
    VEMRA_TRY(save_config_to(config, config_path));
  }
  if (Status made = create_parent_folders(marker); !made) {
    return std::move(made).context("create hotkey migration marker directory");
  }
  // Written whether or not the hotkey changed, so a user who picks "Alt+Space" again keeps it.
  return atomic_write_file(marker, "done\n").context("write hotkey default migration marker");
}

namespace {

// A failed migration leaves the settings that were read intact; it runs again next time.
void migrate_or_report(Config& config, const std::filesystem::path& config_path) {
  if (Status migrated = migrate_default_hotkey(config, config_path); !migrated) {
    std::cerr << "could not migrate the default hotkey: " << migrated.error().chain() << '\n';
  }
}

}  // namespace

Result<Config> load_config() {
  const std::filesystem::path path = config_file_path();
  if (metadata_readable(path)) {
    VEMRA_TRY_ASSIGN(Config config, load_config_from(path));
    migrate_or_report(config, path);
    return config;
  }
  const std::filesystem::path former = former_config_file_path();
  if (metadata_readable(former)) {
    VEMRA_TRY_ASSIGN(Config config, load_config_from(former));
    migrate_or_report(config, path);
    VEMRA_TRY(save_config_to(config, path));
    return config;
  }
  VEMRA_TRY_ASSIGN(Config config, load_config_from(path));
  migrate_or_report(config, path);
  return config;
}

LoadedConfig load_config_or_default() {
  Result<Config> config = load_config();
  if (config.ok()) return {std::move(config).value(), true};
  std::cerr << "could not load configuration: " << config.error().chain() << "; using defaults\n";
  return {default_config(), false};
}

Status save_config(const Config& config) { return save_config_to(config, config_file_path()); }

// The file already holds exactly `text` and only its owner may read it. Every start saves the
// configuration, and the write with its flush to disk can take tens of milliseconds on a busy
// disk, ahead of the launcher's first frame; a file that is already right is left alone.
bool file_already_holds(const std::filesystem::path& path, const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (error || link.type() != fs::file_type::regular) return false;
#if !defined(_WIN32)
  if ((link.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) return false;
#endif
  if (fs::file_size(path, error) != text.size() || error) return false;
  Result<std::string> held = read_file_limited(path, text.size());
  return held.ok() && held.value() == text;
}

Status save_config_to(const Config& config, const std::filesystem::path& path) {
  if (Status made = create_parent_folders(path); !made) {
    return std::move(made).context("create config directory");
  }
  Result<std::string> text = serialize_config_pretty(config);
  if (!text.ok()) return std::move(text).error().context("serialize config");
  text.value() += '\n';
  if (file_already_holds(path, text.value())) return Status();
  // Plugin preferences can hold passwords and keys: the file is the user's alone.
  return atomic_write_private_file(path, text.value()).context("write config");
}

}  // namespace vemra
