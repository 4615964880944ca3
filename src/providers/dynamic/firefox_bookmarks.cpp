#include "providers/dynamic/firefox_bookmarks_p.h"

#include <sqlite3.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "utils/bounded_read.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::bookmarks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLabelPrefix = "Firefox · ";

constexpr const char* kFolderQuery = "SELECT id, parent, title FROM moz_bookmarks WHERE type=2 LIMIT ?1";
constexpr const char* kBookmarkQuery =
    "SELECT b.title, p.url, b.parent FROM moz_bookmarks b JOIN moz_places p ON p.id=b.fk WHERE b.type=1 AND "
    "(p.url LIKE 'http://%' OR p.url LIKE 'https://%') LIMIT ?1";

#ifdef _WIN32
Error last_error(std::string_view what, const fs::path& path) {
  const auto code = static_cast<int>(GetLastError());
  return Error(std::string(what) + " " + path_text(path) + ": " + std::system_category().message(code) +
               " (os error " + std::to_string(code) + ")");
}

// One open file of the copy.
class File {
 public:
  File() = default;
  ~File() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The browser keeps the database open and may write, rename or delete it meanwhile.
  Status open_source(const fs::path& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return last_error("open", path);
    return ok_status();
  }
  // A new file only: nothing planted in the folder can redirect the copy.
  Status create_target(const fs::path& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return last_error("create", path);
    return ok_status();
  }
  Result<std::size_t> read(char* buffer, std::size_t size, const fs::path& path) {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) return last_error("read", path);
    return static_cast<std::size_t>(got);
  }
  Status write_all(const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
      DWORD put = 0;
      if (!WriteFile(handle_, data, static_cast<DWORD>(size), &put, nullptr)) return last_error("write", path);
      data += put;
      size -= put;
    }
    return ok_status();
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

Status create_private_folder(const fs::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return last_error("create", path);
  return ok_status();
}

unsigned long current_process_id() { return static_cast<unsigned long>(GetCurrentProcessId()); }
#else
std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

class File {
 public:
  File() = default;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Status open_source(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Error::from_errno(errno).context("open " + path_text(path));
    return ok_status();
  }
  // A new file only: nothing planted in the folder can redirect the copy.
  Status create_target(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return Error::from_errno(errno).context("create " + path_text(path));
    return ok_status();
  }
  Result<std::size_t> read(char* buffer, std::size_t size, const fs::path& path) {
    while (true) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Error::from_errno(errno).context("read " + path_text(path));
    }
  }
  Status write_all(const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
      const ssize_t w = ::write(fd_, data, size);
      if (w < 0) {
        if (errno == EINTR) continue;
        return Error::from_errno(errno).context("write " + path_text(path));
      }
      data += w;
      size -= static_cast<std::size_t>(w);
    }
    return ok_status();
  }

 private:
  int fd_ = -1;
};

Status create_private_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return Error::from_errno(errno).context("create " + path_text(path));
  return ok_status();
}

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }
#endif

// Copies at most limit + 1 bytes; a source that holds more than the limit fails and the copy goes.
Status copy_bounded(const fs::path& source, const fs::path& target, std::uint64_t limit) {
  VEMRA_TRY_ASSIGN(const std::uint64_t size, regular_file_size(source));
  if (size > limit) return Error("file is larger than " + std::to_string(limit) + " bytes");
  File in;
  VEMRA_TRY(in.open_source(source));
  File out;
  VEMRA_TRY(out.create_target(target));
  char buffer[8192];
  std::uint64_t copied = 0;
  while (copied <= limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit + 1 - copied));
    VEMRA_TRY_ASSIGN(const std::size_t n, in.read(buffer, want, source));
    if (n == 0) break;
    VEMRA_TRY(out.write_all(buffer, n, target));
    copied += n;
  }
  if (copied > limit) {
    std::error_code ec;
    fs::remove(target, ec);
    return Error("file grew past " + std::to_string(limit) + " bytes while it was copied");
  }
  return ok_status();
}

// SQLite takes file names as UTF-8 on every system; here a name's bytes are passed unchanged.
Result<std::string> sqlite_file_name(const fs::path& path) {
#ifdef _WIN32
  auto text = utf8_from_path(path);
  if (!text) return Error("path has no UTF-8 form: " + path_text(path));
  return *text;
#else
  return path.native();
#endif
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
  VEMRA_TRY_ASSIGN(const std::string file_name, sqlite_file_name(copy));
  Database database;
  // Read-only on the private copy: a write-ahead log beside it is still applied (an immutable
  // open would ignore it and miss the newest bookmarks).
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(file_name.c_str(), &database.db, flags, nullptr) != SQLITE_OK) {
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
#ifdef _WIN32
  const auto app_data = env_text("APPDATA");
  if (!app_data || app_data->empty()) return std::nullopt;
  return path_from_utf8(*app_data) / "Mozilla" / "Firefox";
#else
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return fs::path(home) / ".mozilla" / "firefox";
#endif
}

fs::path firefox_profile_scan_folder(const fs::path& firefox) {
#ifdef _WIN32
  return firefox / "Profiles";
#else
  // Profiles live directly in the Firefox folder here.
  return firefox;
#endif
}

bool firefox_deadline_passed(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

fs::path firefox_copy_parent() {
#ifdef _WIN32
  // The user's temporary folder as the system reports it (GetTempPathW).
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path() : temp;
#else
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime;
  if (auto tmp = absolute_env("TMPDIR")) return *tmp;
  return fs::path("/tmp");
#endif
}

std::string next_firefox_copy_name() {
  static std::atomic<std::uint64_t> sequence{1};
  return "vemra-firefox-" + std::to_string(current_process_id()) + "-" + std::to_string(sequence.fetch_add(1));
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
    std::error_code ec;
    for (fs::directory_iterator it(firefox_profile_scan_folder(firefox), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (found.size() >= kMaxFirefoxProfiles) break;
      std::error_code type_ec;
      const auto status = it->symlink_status(type_ec);
      if (type_ec || !fs::is_directory(status)) continue;
      found.emplace_back(it->path(), std::string(kLabelPrefix) + path_text(it->path().filename()));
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
  const fs::path parent = firefox_copy_parent();
  // Never a folder relative to wherever the program was started.
  if (parent.empty()) return Error("no temporary folder for the bookmark copy");
  CopyFolder folder{parent / next_firefox_copy_name()};
  if (auto created = create_private_folder(folder.path); !created.ok()) {
    folder.path.clear();  // not ours: leave whatever is there alone
    return std::move(created).error().context("create the bookmark copy folder");
  }
  const fs::path copy = folder.path / "places.sqlite";
  VEMRA_TRY(copy_bounded(database, copy, kMaxPlacesBytes).context("copy places database"));
  fs::path wal = database;
  wal += "-wal";
  // No log beside the database (its metadata cannot be read): the database alone is copied.
  std::error_code wal_ec;
  if (const auto wal_status = fs::status(wal, wal_ec); !wal_ec && fs::exists(wal_status)) {
    fs::path wal_copy = copy;
    wal_copy += "-wal";
    VEMRA_TRY(copy_bounded(wal, wal_copy, kMaxPlacesWalBytes).context("copy places log"));
  }
  return query_places(copy, label, budget);
}

}  // namespace vemra::bookmarks
