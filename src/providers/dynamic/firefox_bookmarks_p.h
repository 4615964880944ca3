// Firefox bookmarks: the profiles named by "profiles.ini" (or found in the Firefox folder), and
// the reader of one profile. The browser's own database is never opened: it is copied with its
// write-ahead log into a private folder, the copy is opened read-only, every statement is bound
// to a 750 ms deadline, and the folder is removed again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "providers/dynamic/bookmark_record.h"
#include "utils/result.h"

namespace vemra::bookmarks {

inline constexpr std::size_t kMaxFirefoxProfiles = 32;
inline constexpr std::size_t kMaxProfilesIniBytes = 262144;
inline constexpr std::uint64_t kMaxPlacesBytes = 268435456;
inline constexpr std::uint64_t kMaxPlacesWalBytes = 67108864;
inline constexpr int kFirefoxBusyTimeoutMs = 80;
inline constexpr int kFirefoxMaxValueBytes = 32768;
inline constexpr std::chrono::milliseconds kFirefoxQueryBudget{750};
inline constexpr int kFirefoxProgressSteps = 5000;
inline constexpr std::int64_t kMaxFirefoxFolders = 5000;
inline constexpr int kMaxFirefoxFolderChain = 64;

// %APPDATA%\Mozilla\Firefox on Windows, ~/.mozilla/firefox here; none when that variable is unset.
std::optional<std::filesystem::path> firefox_folder();

// Where profiles are looked for when "profiles.ini" names none: "Profiles" in the Firefox folder
// on Windows, the Firefox folder itself here.
std::filesystem::path firefox_profile_scan_folder(const std::filesystem::path& firefox);

struct FirefoxProfile {
  std::filesystem::path database;  // the profile folder joined with "places.sqlite"
  std::string label;               // "Firefox · " + the profile's name
  friend bool operator==(const FirefoxProfile&, const FirefoxProfile&) = default;
};

// At most 32 profiles, in the order found.
std::vector<FirefoxProfile> list_firefox_profiles(const std::filesystem::path& firefox);

// The end of one "profiles.ini" section: appends its profile folder (not yet joined with
// "places.sqlite") and label when it names one.
void add_firefox_ini_profile(const std::filesystem::path& firefox, const std::string& section,
                             const std::map<std::string, std::string>& keys,
                             std::vector<std::pair<std::filesystem::path, std::string>>& profiles);

// At most `budget` http(s) bookmarks of one places database.
Result<BookmarkList> read_firefox_profile(const std::filesystem::path& database, const std::string& label,
                                          std::size_t budget);

bool firefox_deadline_passed(std::chrono::steady_clock::time_point deadline);

// The folder the copies are made in: the user's temporary folder on Windows; $XDG_RUNTIME_DIR,
// else $TMPDIR, else /tmp here.
std::filesystem::path firefox_copy_parent();
// "vemra-firefox-<pid>-<n>" with the next number of the process-wide sequence (from 1).
std::string next_firefox_copy_name();

}  // namespace vemra::bookmarks
