#include "updates/update_download.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "updates/https_transfer_p.h"
#include "updates/process.h"
#include "updates/sha256.h"
#include "updates/update_apply.h"
#include "utils/http/curl_api.h"
#include "utils/http/http_client.h"
#include "utils/native_path.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

struct ParsedUrl {
  std::string scheme;
  std::string host;
};

Result<ParsedUrl> parse_url(const std::string& text) {
  VEMRA_TRY_ASSIGN(const http::CurlApi* curl, http::curl_api());
  CURLU* url = curl->url();
  if (url == nullptr) return Error("out of memory");
  ParsedUrl out;
  CURLUcode rc = curl->url_set(url, CURLUPART_URL, text.c_str(), 0);
  char* part = nullptr;
  if (rc == CURLUE_OK) rc = curl->url_get(url, CURLUPART_SCHEME, &part, 0);
  if (rc == CURLUE_OK) {
    out.scheme = part;
    curl->free(part);
    part = nullptr;
    rc = curl->url_get(url, CURLUPART_HOST, &part, 0);
  }
  if (rc == CURLUE_OK) {
    out.host = part;
    curl->free(part);
  }
  curl->url_cleanup(url);
  if (rc != CURLUE_OK) return Error(curl->url_strerror(rc));
  return out;
}

bool same_digest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Only HTTPS from the one download host; the digest guards the bytes, this guards the source.
Status check_download_url(const std::string& text, const UpdateEndpoints& endpoints) {
  auto url = parse_url(text);
  if (!url.ok()) return std::move(url).error().context("invalid update download URL");
  if (url->scheme != "https" || url->host != endpoints.download_host) {
    return Error("refusing an update download from an untrusted host");
  }
  return {};
}

Error size_limit_error() { return Error("the update package exceeds the download size limit"); }

// The staging file while it is written; removed unless kept.
class StagingFile {
 public:
  explicit StagingFile(fs::path path) : path_(std::move(path)) {}
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  ~StagingFile() {
    close_file();
    if (!keep_ && created_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  Status create() {
    if (!open_new()) {
      const bool exists = already_exists();
      Error error = last_system_error();
      // A stale file of this process id is in the way: it goes, so the next attempt succeeds.
      created_ = exists;
      return std::move(error).context("create update staging file " + path_text(path_));
    }
    created_ = true;
    return {};
  }
  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      auto wrote = write_some(bytes);
      if (!wrote.ok()) return std::move(wrote).error().context("write update package");
      bytes.remove_prefix(*wrote);
    }
    return {};
  }
  Status finish() {
    if (!flush_and_close()) return last_system_error().context("write update package");
    return {};
  }
  void keep() { keep_ = true; }

 private:
#if defined(_WIN32)
  bool open_new() {
    file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }
  static bool already_exists() {
    const DWORD code = GetLastError();
    SetLastError(code);
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
  }
  Result<std::size_t> write_some(std::string_view bytes) {
    DWORD wrote = 0;
    if (!WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) return last_system_error();
    return static_cast<std::size_t>(wrote);
  }
  bool flush_and_close() {
    const bool flushed = FlushFileBuffers(file_) != 0;
    const DWORD code = GetLastError();
    const bool closed = CloseHandle(file_) != 0;
    file_ = INVALID_HANDLE_VALUE;
    if (!flushed) SetLastError(code);
    return flushed && closed;
  }
  void close_file() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  bool open_new() {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    return fd_ >= 0;
  }
  static bool already_exists() { return errno == EEXIST; }
  Result<std::size_t> write_some(std::string_view bytes) {
    for (;;) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Error::from_errno(errno);
    }
  }
  bool flush_and_close() {
    const bool flushed = fsync(fd_) == 0;
    const int code = errno;
    const int fd = fd_;
    fd_ = -1;
    const bool closed = ::close(fd) == 0;
    if (!flushed) errno = code;
    return flushed && closed;
  }
  void close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
#endif
  fs::path path_;
  bool created_ = false;
  bool keep_ = false;
};

}  // namespace

fs::path staging_path(const fs::path& installed_program, std::uint32_t pid) {
  return installed_program.parent_path() / program_file_name(".vemra-update-" + std::to_string(pid));
}

fs::path helper_path(const fs::path& temporary_folder, std::uint32_t wait_id) {
  return temporary_folder / program_file_name("vemra-update-helper-" + std::to_string(wait_id));
}

std::uint32_t update_wait_id() {
  if (auto v = env_text("VEMRA_WRAPPER_PID")) {
    if (auto pid = parse_process_id(*v)) return *pid;
  }
  return current_process_id();
}

Result<fs::path> locate_installed_program() {
  if (auto v = env_path("VEMRA_PORTABLE_EXECUTABLE")) return *v;
  auto self = running_executable();
  if (!self.ok()) return std::move(self).error().context("locate the Vemra executable");
  return std::move(self).value();
}

Result<fs::path> download_update_package(const Release& release, const UpdateEndpoints& endpoints,
                                         const fs::path& installed_program) {
  VEMRA_TRY(check_download_url(release.download_url, endpoints));
  if (installed_program.parent_path().empty()) return Error("Vemra executable has no parent directory");
  StagingFile staging(staging_path(installed_program, current_process_id()));

  http::HttpRequest request = update_request(release.download_url, endpoints.ca_file);
  request.connect_timeout_seconds = 10;
  request.timeout_seconds = 180;
  // A redirect would fetch the package from a host other than the trusted one.
  request.max_redirects = 0;
  Sha256 digest;
  std::uint64_t count = 0;
  bool started = false;      // the reply's status arrived
  bool sink_failed = false;  // the error is ours, with its own context
  http::HttpSink sink;
  sink.start = [&](long status, std::optional<std::uint64_t> length) -> Status {
    started = true;
    sink_failed = true;
    if (status < 200 || status > 299) {
      return Error("HTTP status " + http::status_text(status)).context("the update download returned an error");
    }
    if (length && *length > kMaxPackageBytes) return size_limit_error();
    VEMRA_TRY(staging.create());
    sink_failed = false;
    return {};
  };
  sink.body = [&](std::string_view bytes) -> Status {
    sink_failed = true;
    // Pieces of at most 64 KiB, whatever size the transport hands over.
    while (!bytes.empty()) {
      const std::string_view part = bytes.substr(0, kPackageReadBytes);
      bytes.remove_prefix(part.size());
      count += part.size();
      if (count > kMaxPackageBytes) return size_limit_error();
      digest.update(part);
      VEMRA_TRY(staging.write_all(part));
    }
    sink_failed = false;
    return {};
  };
  Status got = http::http_exchange(request, sink);
  if (!got.ok()) {
    if (sink_failed) return std::move(got).error();
    // A connection that breaks once the body flows leaves a truncated package.
    return std::move(got).error().context(started ? "read update package" : "download the Vemra update");
  }
  VEMRA_TRY(staging.finish());
  if (!same_digest(digest.hex_digest(), release.sha256)) return Error("the update package failed SHA-256 verification");
  staging.keep();
  return staging_path(installed_program, current_process_id());
}

Status hand_over_update(const fs::path& staging, const fs::path& installed_program,
                        const std::string& expected_sha256) {
  const std::uint32_t wait_id = update_wait_id();
  auto temp = temporary_folder();
  if (!temp.ok()) return std::move(temp).error().context("prepare the update helper");
  const fs::path helper = helper_path(*temp, wait_id);
  VEMRA_TRY(copy_file_replacing(installed_program, helper).context("prepare the update helper"));
  // The helper installs only what it copies and hashes itself against the digest.
  VEMRA_TRY(start_program(helper, {kApplyUpdateArg, std::to_string(wait_id), path_argument(staging),
                                   path_argument(installed_program), expected_sha256})
                .context("start the update helper"));
  return {};
}

Status download_and_apply_update(const Release& release, const UpdateEndpoints& endpoints) {
  VEMRA_TRY(check_download_url(release.download_url, endpoints));
  VEMRA_TRY_ASSIGN(fs::path installed, locate_installed_program());
  VEMRA_TRY_ASSIGN(fs::path staging, download_update_package(release, endpoints, installed));
  VEMRA_TRY_ASSIGN(installed, locate_installed_program());
  return hand_over_update(staging, installed, release.sha256);
}

std::optional<UpdatePageView> install_outcome_view(const Status& outcome, const std::string& version, bool window_alive) {
  if (!window_alive) return std::nullopt;
  UpdatePageView view;
  if (!outcome.ok()) {
    return failure_view(outcome.error(), "Vemra update install failed: ", "Update installation failed: ",
                        "The update could not be installed.");
  }
  view.status_text = "Installing Vemra " + version + "\u2026";
  view.quit_event_loop = true;
  return view;
}

}  // namespace vemra::updates
