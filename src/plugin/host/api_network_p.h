// Scripting functions that reach the network: JSON and text requests and downloads into the
// user's Downloads folder. Every URL passes the plugin URL check and every reply is bounded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

struct lua_State;

namespace vemra::plugin {

inline constexpr long kPluginJsonTimeoutSeconds = 4;
inline constexpr long kPluginTextTimeoutSeconds = 2;
inline constexpr std::size_t kPluginTextReplyLimit = 2097152;
inline constexpr std::size_t kPluginDownloadLimit = 4194304;
inline constexpr std::size_t kMaxDownloadNameChars = 96;
inline constexpr int kDownloadNameAttempts = 1000;
inline constexpr std::string_view kDefaultDownloadName = "vemra-download.svg";
inline constexpr std::string_view kDefaultDownloadStem = "vemra-download";
inline constexpr std::string_view kDefaultDownloadExtension = "svg";

// The requested name with only ASCII letters, digits and "-._" kept (at most 96 of them);
// "vemra-download.svg" when nothing is left. Never holds a path separator.
std::string clean_download_name(std::string_view requested);
// The candidate of attempt `n` for a cleaned name: the name itself for 0, else
// "<stem>-<n>.<extension>" with the default stem or extension where the name has none.
std::string download_candidate_name(std::string_view cleaned, int n);
// Writes the bytes into a new file of `folder` under the first free candidate name (never over
// an existing file or link) and answers its full path.
Result<std::filesystem::path> save_download(const std::filesystem::path& folder, std::string_view requested,
                                            std::string_view bytes);

// The user's Downloads folder: XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads; none
// without a home folder. `download` uses it when the application lends no folder of its own.
std::optional<std::filesystem::path> user_downloads_dir();

int api_http_get_json(lua_State* L);
int api_http_get_text(lua_State* L);
int api_http_post_form_json(lua_State* L);
int api_http_post_json(lua_State* L);
int api_download(lua_State* L);

}  // namespace vemra::plugin
