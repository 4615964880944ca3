#include "providers/dynamic/firefox_bookmarks_p.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "utils/text.h"
#include "utils/bounded_read.h"
#include "utils/utf8.h"

namespace vemra::bookmarks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLabelPrefix = "Firefox · ";

constexpr const char* kFolderQuery = "SELECT id, parent, title FROM moz_bookmarks WHERE type=2 LIMIT ?1";
constexpr const char* kBookmarkQuery =
    "SELECT b.title, p.url, b.parent FROM moz_bookmarks b JOIN moz_places p ON p.id=b.fk WHERE b.type=1 AND "
    "(p.url LIKE 'http://%' OR p.url LIKE 'https://%') LIMIT ?1";

std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Copies at most limit + 1 bytes; a source that holds more than the limit fails and the copy goes.
Status copy_bounded(const fs::path& source, const fs::path& target, std::uint64_t limit) {
  VEMRA_TRY_ASSIGN(const std::uint64_t size, regular_file_size(source));
  if (size > limit) return Error("file is larger than " + std::to_string(limit) + " bytes");
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Error::from_errno(errno).context("open " + utf8_lossy(source.native()));
  // A new file only: nothing planted in the folder can redirect the copy.
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0) return Error::from_errno(errno).context("create " + utf8_lossy(target.native()));
  char buffer[8192];
  std::uint64_t copied = 0;
  while (copied <= limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit + 1 - copied));
    const ssize_t n = ::read(in.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno).context("read " + utf8_lossy(source.native()));
    }
    if (n == 0) break;
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(out.get(), buffer + written, static_cast<std::size_t>(n) - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        return Error::from_errno(errno).context("write " + utf8_lossy(target.native()));
      }
      written += static_cast<std::size_t>(w);
    }
    copied += static_cast<std::uint64_t>(n);
  }
  if (copied > limit) {
    std::error_code ec;
    fs::remove(target, ec);
    return Error("file grew past " + std::to_string(limit) + " bytes while it was copied");
  }
  return ok_status();
}

// Removes the copy folder when the read ends; declared before the connection so that the
// connection closes first.
struct CopyFolder {
  fs::path path;
  ~CopyFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Database {
  sqlite3* db = nullptr;
  ~Database() { sqlite3_close_v2(db); }
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

Error sqlite_error(sqlite3* db, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  return Error(std::move(message));
}

int deadline_callback(void* deadline) {
  return firefox_deadline_passed(*static_cast<const std::chrono::steady_clock::time_point*>(deadline)) ? 1 : 0;
}

Status prepare_limited(sqlite3* db, const char* sql, std::int64_t limit, Statement& statement) {
  if (sqlite3_prepare_v2(db, sql, -1, &statement.stmt, nullptr) != SQLITE_OK) return sqlite_error(db, "prepare query");
  if (sqlite3_bind_parameter_count(statement.stmt) != 1) return Error("query takes one parameter");
  if (sqlite3_bind_int64(statement.stmt, 1, limit) != SQLITE_OK) return sqlite_error(db, "bind query limit");
  return ok_status();
}

// Text or NULL (empty); any other type, or text that is not UTF-8, fails.
Result<std::string> text_column(sqlite3_stmt* stmt, int column, bool nullable) {
  const int type = sqlite3_column_type(stmt, column);
  if (type == SQLITE_NULL && nullable) return std::string();
  if (type != SQLITE_TEXT) return Error("column " + std::to_string(column) + " is not text");
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  std::string text(data != nullptr ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
  if (!is_valid_utf8(text)) return Error("column " + std::to_string(column) + " is not valid UTF-8");
  return text;
}

// An integer, or 0 for NULL when nullable.
Result<std::int64_t> integer_column(sqlite3_stmt* stmt, int column, bool nullable) {
  const int type = sqlite3_column_type(stmt, column);
  if (type == SQLITE_NULL && nullable) return std::int64_t{0};
  if (type != SQLITE_INTEGER) return Error("column " + std::to_string(column) + " is not an integer");
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
}

struct FirefoxRow {
  std::string title;
  std::string url;
  std::int64_t parent = 0;
};

Result<FirefoxRow> map_firefox_bookmark_row(sqlite3_stmt* stmt) {
  if (sqlite3_column_count(stmt) != 3) return Error("bookmark query has the wrong number of columns");
  FirefoxRow row;
  VEMRA_TRY_ASSIGN(row.title, text_column(stmt, 0, true));
  VEMRA_TRY_ASSIGN(row.url, text_column(stmt, 1, false));
  VEMRA_TRY_ASSIGN(row.parent, integer_column(stmt, 2, true));
  return row;
}

struct FolderEntry {
  std::int64_t parent = 0;
  std::string title;
};

std::string folder_chain(const std::unordered_map<std::int64_t, FolderEntry>& folders, std::int64_t parent) {
  std::vector<const std::string*> titles;
  std::int64_t id = parent;
  for (int i = 0; i < kMaxFirefoxFolderChain; ++i) {
    const auto found = folders.find(id);
    if (found == folders.end()) break;
    if (!found->second.title.empty()) titles.push_back(&found->second.title);
    id = found->second.parent;
  }
  std::string joined;
  for (auto it = titles.rbegin(); it != titles.rend(); ++it) {
    if (!joined.empty()) joined += " / ";
    joined += **it;
  }
  return clip_text(joined);
}

Result<BookmarkList> query_places(const fs::path& copy, const std::string& label, std::size_t budget) {
  Database database;
  // Read-only on the private copy: a write-ahead log beside it is still applied (an immutable
  // open would ignore it and miss the newest bookmarks).
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(copy.c_str(), &database.db, flags, nullptr) != SQLITE_OK) {
    return sqlite_error(database.db, "open places database copy");
  }
  if (sqlite3_busy_timeout(database.db, kFirefoxBusyTimeoutMs) != SQLITE_OK) {
    return sqlite_error(database.db, "set busy timeout");
  }
  sqlite3_limit(database.db, SQLITE_LIMIT_LENGTH, kFirefoxMaxValueBytes);
  const auto deadline = std::chrono::steady_clock::now() + kFirefoxQueryBudget;
  sqlite3_progress_handler(database.db, kFirefoxProgressSteps, deadline_callback,
                           const_cast<std::chrono::steady_clock::time_point*>(&deadline));
  if (sqlite3_exec(database.db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return sqlite_error(database.db, "forbid writes");
  }

  std::unordered_map<std::int64_t, FolderEntry> folders;
  {
    Statement folder_query;
    VEMRA_TRY(prepare_limited(database.db, kFolderQuery, kMaxFirefoxFolders, folder_query));
    if (sqlite3_column_count(folder_query.stmt) != 3) return Error("folder query has the wrong number of columns");
    while (true) {
      const int rc = sqlite3_step(folder_query.stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return sqlite_error(database.db, "read bookmark folders");
      VEMRA_TRY_ASSIGN(const std::int64_t id, integer_column(folder_query.stmt, 0, false));
      VEMRA_TRY_ASSIGN(const std::int64_t parent, integer_column(folder_query.stmt, 1, true));
      VEMRA_TRY_ASSIGN(std::string title, text_column(folder_query.stmt, 2, true));
      folders[id] = FolderEntry{parent, clip_text(title)};
    }
  }
  BookmarkList out;
  if (budget == 0) return out;
  Statement bookmark_query;
  VEMRA_TRY(prepare_limited(database.db, kBookmarkQuery, static_cast<std::int64_t>(budget), bookmark_query));
  while (true) {
    const int rc = sqlite3_step(bookmark_query.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return sqlite_error(database.db, "read bookmarks");
    VEMRA_TRY_ASSIGN(FirefoxRow row, map_firefox_bookmark_row(bookmark_query.stmt));
    if (!is_bookmark_url(row.url)) continue;
    out.push_back({clip_text(row.title), std::move(row.url), folder_chain(folders, row.parent), label});
  }
  return out;
}

std::string profile_name_of(std::string_view path_value) {
  const auto slash = path_value.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path_value : path_value.substr(slash + 1));
}

}  // namespace

std::optional<fs::path> firefox_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return fs::path(home) / ".mozilla" / "firefox";
}

bool firefox_deadline_passed(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

fs::path firefox_copy_parent() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime;
  if (auto tmp = absolute_env("TMPDIR")) return *tmp;
  return fs::path("/tmp");
}

std::string next_firefox_copy_name() {
  static std::atomic<std::uint64_t> sequence{1};
  return "vemra-firefox-" + std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1));
}

void add_firefox_ini_profile(const fs::path& firefox, const std::string& section,
                             const std::map<std::string, std::string>& keys,
                             std::vector<std::pair<fs::path, std::string>>& profiles) {
  if (section.size() < 7 || section.rfind("Profile", 0) != 0) return;
  const auto path = keys.find("Path");
  if (path == keys.end()) return;
  const auto relative = keys.find("IsRelative");
  const bool absolute = relative != keys.end() && relative->second == "0";
  fs::path folder = absolute ? fs::path(path->second) : firefox / path->second;
  if (profiles.size() < kMaxFirefoxProfiles) {
    profiles.emplace_back(std::move(folder), std::string(kLabelPrefix) + profile_name_of(path->second));
  }
}

std::vector<FirefoxProfile> list_firefox_profiles(const fs::path& firefox) {
  std::vector<std::pair<fs::path, std::string>> found;
  const fs::path ini = firefox / "profiles.ini";
  auto size = regular_file_size(ini);
  auto text = size.ok() ? read_file_limited(ini, kMaxProfilesIniBytes) : Result<std::string>(size.error());
  if (text.ok() && is_valid_utf8(*text)) {
    std::string section;
    std::map<std::string, std::string> keys;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line = trim_view(line);
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        add_firefox_ini_profile(firefox, section, keys, found);
        section = std::string(line.substr(1, line.size() - 2));
        keys.clear();
      } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
        keys[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
      }
    }
    add_firefox_ini_profile(firefox, section, keys, found);
  }
  if (found.empty()) {
    // Profiles live directly in the Firefox folder here.
    std::error_code ec;
    for (fs::directory_iterator it(firefox, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (found.size() >= kMaxFirefoxProfiles) break;
      std::error_code type_ec;
      const auto status = it->symlink_status(type_ec);
      if (type_ec || !fs::is_directory(status)) continue;
      found.emplace_back(it->path(), std::string(kLabelPrefix) + utf8_lossy(it->path().filename().native()));
    }
  }
  std::vector<FirefoxProfile> profiles;
  profiles.reserve(found.size());
  for (auto& [folder, label] : found) profiles.push_back({folder / "places.sqlite", std::move(label)});
  return profiles;
}

Result<BookmarkList> read_firefox_profile(const fs::path& database, const std::string& label, std::size_t budget) {
  VEMRA_TRY_ASSIGN(const std::uint64_t size, regular_file_size(database));
  if (size > kMaxPlacesBytes) return Error("places database is larger than 268435456 bytes");
  CopyFolder folder{firefox_copy_parent() / next_firefox_copy_name()};
  if (::mkdir(folder.path.c_str(), 0700) != 0) {
    const int code = errno;
    folder.path.clear();  // not ours: leave whatever is there alone
    return Error::from_errno(code).context("create the bookmark copy folder");
  }
  const fs::path copy = folder.path / "places.sqlite";
  VEMRA_TRY(copy_bounded(database, copy, kMaxPlacesBytes).context("copy places database"));
  fs::path wal = database;
  wal += "-wal";
  struct stat info {};
  if (::stat(wal.c_str(), &info) == 0) {
    fs::path wal_copy = copy;
    wal_copy += "-wal";
    VEMRA_TRY(copy_bounded(wal, wal_copy, kMaxPlacesWalBytes).context("copy places log"));
  }
  return query_places(copy, label, budget);
}

}  // namespace vemra::bookmarks
