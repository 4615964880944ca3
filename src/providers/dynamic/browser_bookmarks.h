// The bookmark cache that the bookmarks provider searches, and the load run that fills it from
// the Chromium-family "Bookmarks" files and the Firefox profiles of the current user. Files are
// kept apart, so that one can be read again without touching the others; after every stored
// file the one shared list is rebuilt (first bookmark per URL, at most 5000).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/dynamic/bookmark_record.h"
#include "utils/result.h"

namespace vemra::bookmarks {

using SharedBookmarkList = std::shared_ptr<const BookmarkList>;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxBookmarks = 5000;
inline constexpr std::size_t kMaxBookmarkFiles = 32;
inline constexpr std::chrono::seconds kFileReadInterval{300};
inline constexpr std::size_t kMaxChromiumFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxChromiumDepth = 64;

struct BookmarkFile {
  BookmarkList bookmarks;
  std::optional<Clock::time_point> last_read;
};

// Paths compare component by component, each by its bytes.
struct PathComponentLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

struct BookmarkCache {
  std::mutex mutex;
  std::optional<Clock::time_point> last_load_started;  // guarded by mutex
  SharedBookmarkList bookmarks = std::make_shared<const BookmarkList>();  // guarded by mutex
  std::map<std::filesystem::path, BookmarkFile, PathComponentLess> files;  // guarded by mutex
  bool loaded = false;       // guarded by mutex
  bool load_failed = false;  // guarded by mutex
  // True while a load job is queued or running.
  std::atomic<bool> load_running{false};
  // The monotonic clock; tests move it instead of waiting five minutes.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// The process-wide cache, created on first use.
std::shared_ptr<BookmarkCache> bookmark_cache();

// The URL's serialised form, or the text unchanged when it does not parse.
std::string bookmark_url_key(std::string_view url);

// What a reader is handed for one file: its path, the profile label and the budget.
using BookmarkReader =
    std::function<Result<BookmarkList>(const std::filesystem::path& file, const std::string& label, std::size_t budget)>;

// One Chromium "Bookmarks" file: at most `budget` http(s) bookmarks, roots in the order
// bookmark_bar, other, synced.
Result<BookmarkList> read_chromium_bookmarks(const std::filesystem::path& file, const std::string& label,
                                             std::size_t budget);

// Claim, read and store one bookmark file. True when the file's bookmarks were stored.
bool load_bookmark_file(BookmarkCache& cache, const std::filesystem::path& file, const std::string& label,
                        const BookmarkReader& reader);

// Rebuilds `bookmarks` from `files`; the caller holds the mutex.
void rebuild_bookmark_list(BookmarkCache& cache);

// One load run over all browsers (the Chromium family, then Firefox). Runs on the load job's
// thread only.
void load_browser_bookmarks(BookmarkCache& cache);

// The folder the Chromium-family user-data folders sit in: %LOCALAPPDATA% on Windows, the
// configuration folder here; none when it is not set.
std::optional<std::filesystem::path> chromium_data_home();

// The Chromium-family browsers: the user-data folder below chromium_data_home() and the label.
struct ChromiumBrowser {
  std::string_view folder;
  std::string_view label;
};
extern const std::vector<ChromiumBrowser> kChromiumBrowsers;

}  // namespace vemra::bookmarks
