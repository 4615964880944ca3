// One 64-bit number for a list of files and folders (with everything below the folders) that
// changes whenever a name, a size or a modification time changes. Discovery compares them to
// decide whether a source must be scanned again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vemra {

// FNV-1a over each path's text, size and modification time, folders walked in sorted order.
// Never fails: a path that cannot be examined contributes its text and one zero byte.
std::uint64_t fingerprint_path_list(const std::vector<std::filesystem::path>& paths);

// Feeds one path (and, for a folder that is not a link, its whole tree) into the running hash.
void hash_path_tree(const std::filesystem::path& path, std::uint64_t& hash);

// The full paths of a folder's entries in the order the system lists them, leaving out entries
// that cannot be read; nothing when the folder cannot be listed.
std::vector<std::filesystem::path> collect_walk_entries(const std::filesystem::path& folder);

}  // namespace vemra
