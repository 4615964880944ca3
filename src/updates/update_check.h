// Asking the update service whether a newer release exists, and what the Updates page shows
// for each answer. The service decides; no versions are compared here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json/json.h"
#include "utils/result.h"

namespace vemra::updates {

// Where the service lives: build settings (see the CMake cache), overridable for a private
// service or a test server.
struct UpdateEndpoints {
  std::string check_host;     // host, optionally ":port"; checks go to https://<check_host>/v1/check
  std::string download_host;  // the one host packages are accepted from (no port)
  std::optional<std::string> ca_file;  // certificates to trust instead of the system's
  bool operator==(const UpdateEndpoints&) const = default;
};
UpdateEndpoints default_update_endpoints();

// The running program's version and platform as the service knows them.
std::string_view program_version();
#if defined(_WIN32)
inline constexpr std::string_view kUpdatePlatform = "windows-x64";
#else
inline constexpr std::string_view kUpdatePlatform = "linux-x64";
#endif
inline constexpr std::string_view kUpdateChannel = "stable";

struct Release {
  std::string version;
  std::string download_url;
  std::string sha256;
  std::string release_notes;
  bool operator==(const Release&) const = default;
};

struct CheckResponse {
  bool update_available = false;
  std::optional<Release> release;
  bool operator==(const CheckResponse&) const = default;
};

struct UpdateCheckRequest {
  std::string current_version;
  std::string platform;
  std::optional<std::string> installation_id;
  std::string channel;
  bool operator==(const UpdateCheckRequest&) const = default;
};

const json::RecordDesc<Release>& json_descriptor(json::Tag<Release>);
const json::RecordDesc<CheckResponse>& json_descriptor(json::Tag<CheckResponse>);
const json::RecordDesc<UpdateCheckRequest>& json_descriptor(json::Tag<UpdateCheckRequest>);

// The compact request body, keys in their fixed order, a missing id as null.
std::string update_check_request_json(const UpdateCheckRequest& request);

// major.minor.patch with optional "-pre.release" and "+build" parts; the error is the parser's.
Status parse_semantic_version(std::string_view text);

// One process-wide record: the release offered for installation and whether a check runs.
struct UpdateState {
  std::mutex mutex;
  std::optional<Release> pending;
  bool busy = false;
};
UpdateState& update_state();

// The stored installation id of the data folder, or a new random one saved there; nothing when
// it can be neither read nor saved (the next check tries again).
std::optional<std::string> installation_id(const std::filesystem::path& data_folder);
// The same with the failure that made it nothing.
Result<std::string> load_or_create_installation_id(const std::filesystem::path& data_folder);
bool is_uuid_text(std::string_view text);

// What a check found: no update (nothing) or the release offered.
using CheckOutcome = Result<std::optional<Release>>;

// Decodes and judges the service's reply body.
CheckOutcome judge_check_reply(std::string_view body);

// The whole check, blocking (at most 15 s): run it on a thread of its own, never the UI's.
CheckOutcome check_for_update(const UpdateEndpoints& endpoints, const std::filesystem::path& data_folder);

// What the settings window shows for an outcome.
struct UpdatePageView {
  std::string status_text;
  bool status_is_error = false;
  std::string button_label;  // for `set_update_status`
  std::string page_text;
  std::optional<std::string> error_stream_line;  // with its line end
  bool quit_event_loop = false;
  bool operator==(const UpdatePageView&) const = default;
};

// A failure: the error-stream line, the status line marked as an error, "Retry" on the page.
UpdatePageView failure_view(const Error& error, std::string_view stream_prefix, std::string_view status_prefix,
                            std::string_view page_text);

// On the event loop: clears busy, stores an offered release as pending, and gives the view;
// nothing when the settings window is gone (`window_alive` false) and the outcome is dropped.
std::optional<UpdatePageView> record_check_outcome(UpdateState& state, const CheckOutcome& outcome,
                                                   bool window_alive);

}  // namespace vemra::updates
