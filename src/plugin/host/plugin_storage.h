// Where plugins keep their files: one folder per plugin under the storage root, named by the
// plugin id's bytes in hexadecimal. The folders are made when something is written.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vemra::plugin {

std::filesystem::path plugin_storage_root();
std::filesystem::path plugin_storage_dir(std::string_view plugin_id);
// The same folder name under the former product's data folder; none when that is unknown.
std::optional<std::filesystem::path> legacy_plugin_storage_dir(const std::filesystem::path& storage_dir);

}  // namespace vemra::plugin
