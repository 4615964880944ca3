#include "updates/update_check.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include "updates/https_transfer_p.h"
#include "utils/atomic_write.h"
#include "utils/bounded_read.h"
#include "utils/errors.h"
#include "utils/text.h"
#include "utils/http/http_client.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCheckReplyLimit = 1048576;
constexpr std::size_t kInstallationIdLimit = 4096;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool is_sha256_text(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!is_hex(c)) return false;
  }
  return true;
}

// A numeric part: digits, no leading zero unless it is "0".
Status parse_number_part(std::string_view part, std::string_view what) {
  if (part.empty()) return Error("empty string, expected a semver version: missing " + std::string(what));
  for (char c : part) {
    if (c < '0' || c > '9') return Error("unexpected character in " + std::string(what) + " version number");
  }
  if (part.size() > 1 && part.front() == '0') return Error("invalid leading zero in " + std::string(what) + " version number");
  if (part.size() > 19) return Error("value of " + std::string(what) + " version number exceeds u64::MAX");
  return {};
}

Status parse_identifiers(std::string_view text, bool numeric_leading_zero_rule, std::string_view what) {
  if (text.empty()) return Error("empty identifier segment in " + std::string(what));
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return Error("empty identifier segment in " + std::string(what));
    bool all_digits = true;
    for (char c : id) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
        return Error("unexpected character in " + std::string(what));
      }
      if (c < '0' || c > '9') all_digits = false;
    }
    if (numeric_leading_zero_rule && all_digits && id.size() > 1 && id.front() == '0') {
      return Error("invalid leading zero in " + std::string(what) + " identifier");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

}  // namespace

UpdateEndpoints default_update_endpoints() {
  return UpdateEndpoints{VEMRA_UPDATE_CHECK_HOST, VEMRA_UPDATE_DOWNLOAD_HOST, std::nullopt};
}

std::string_view program_version() { return VEMRA_VERSION; }

const json::RecordDesc<Release>& json_descriptor(json::Tag<Release>) {
  using json::field;
  static const auto d = json::record<Release>(
      "Release", field<&Release::version>("version"), field<&Release::download_url>("download_url"),
      field<&Release::sha256>("sha256"), field<&Release::release_notes>("release_notes").defaulted());
  return d;
}

const json::RecordDesc<CheckResponse>& json_descriptor(json::Tag<CheckResponse>) {
  using json::field;
  static const auto d = json::record<CheckResponse>("CheckResponse",
                                                    field<&CheckResponse::update_available>("update_available"),
                                                    field<&CheckResponse::release>("release"));
  return d;
}

const json::RecordDesc<UpdateCheckRequest>& json_descriptor(json::Tag<UpdateCheckRequest>) {
  using json::field;
  static const auto d = json::record<UpdateCheckRequest>(
      "UpdateCheckRequest", field<&UpdateCheckRequest::current_version>("current_version"),
      field<&UpdateCheckRequest::platform>("platform"),
      field<&UpdateCheckRequest::installation_id>("installation_id"),
      field<&UpdateCheckRequest::channel>("channel"));
  return d;
}

std::string update_check_request_json(const UpdateCheckRequest& request) {
  std::string out;
  json::CompactWriter w(out);
  w.begin_object();
  w.key("current_version");
  w.string_value(request.current_version);
  w.key("platform");
  w.string_value(request.platform);
  w.key("installation_id");
  if (request.installation_id) {
    w.string_value(*request.installation_id);
  } else {
    w.null_value();
  }
  w.key("channel");
  w.string_value(request.channel);
  w.end_object();
  return out;
}

Status parse_semantic_version(std::string_view text) {
  if (text.empty()) return Error("empty string, expected a semver version");
  std::string_view core = text;
  std::string_view pre;
  std::string_view build;
  bool has_pre = false;
  bool has_build = false;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  static constexpr std::string_view kParts[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.');
    const std::string_view part = i < 2 ? core.substr(0, dot) : core;
    if (i < 2 && dot == std::string_view::npos) {
      VEMRA_TRY(parse_number_part(part, kParts[i]));
      return Error("unexpected end of input while parsing " + std::string(kParts[i + 1]) + " version number");
    }
    VEMRA_TRY(parse_number_part(part, kParts[i]));
    if (i < 2) core.remove_prefix(dot + 1);
  }
  if (has_pre) VEMRA_TRY(parse_identifiers(pre, true, "pre-release"));
  if (has_build) VEMRA_TRY(parse_identifiers(build, false, "build metadata"));
  return {};
}

UpdateState& update_state() {
  static UpdateState state;
  return state;
}

bool is_uuid_text(std::string_view t) {
  if (t.starts_with("urn:uuid:")) t.remove_prefix(9);
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() == 32) {
    for (char c : t) {
      if (!is_hex(c)) return false;
    }
    return true;
  }
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? t[i] != '-' : !is_hex(t[i])) return false;
  }
  return true;
}

namespace {

// Bytes from the system's random source.
Status fill_random(unsigned char* b, std::size_t size) {
#if defined(_WIN32)
  const NTSTATUS rc = BCryptGenRandom(nullptr, b, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(rc)) return Error("the system's random source failed (NTSTATUS " + std::to_string(rc) + ")");
#else
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(b + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno);
    }
    got += static_cast<std::size_t>(n);
  }
#endif
  return {};
}

Result<std::string> new_uuid_v4() {
  unsigned char b[16];
  VEMRA_TRY(fill_random(b, sizeof b));
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return std::string(text);
}

}  // namespace

Result<std::string> load_or_create_installation_id(const fs::path& data_folder) {
  const fs::path file = data_folder / "installation-id";
  if (auto text = read_file_limited(file, kInstallationIdLimit); text.ok()) {
    std::string id(trim_ascii_space(*text));
    if (is_uuid_text(id)) {
#if !defined(_WIN32)
      // Earlier versions wrote it readable by everyone.
      std::error_code mode_ec;
      fs::permissions(file, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, mode_ec);
#endif
      return id;
    }
  }
  VEMRA_TRY_ASSIGN(std::string id, new_uuid_v4());
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) return Error::from_errno(ec.value()).context("create Vemra data directory");
  // The user's alone, like the settings and history beside it.
  VEMRA_TRY(atomic_write_private_file(file, id + "\n").context("save the anonymous installation ID"));
  return id;
}

std::optional<std::string> installation_id(const fs::path& data_folder) {
  auto id = load_or_create_installation_id(data_folder);
  if (!id.ok()) return std::nullopt;
  return std::move(id).value();
}

CheckOutcome judge_check_reply(std::string_view body) {
  auto decoded = json::read_bytes<CheckResponse>(body);
  if (!decoded.ok()) return std::move(decoded).error().context("read the Vemra update response");
  CheckResponse& reply = decoded.value();
  if (!reply.update_available) return std::optional<Release>();
  if (!reply.release) return Error("the update service omitted the release details");
  if (Status v = parse_semantic_version(reply.release->version); !v.ok()) {
    return errors::invalid_release_version(std::move(v).error());
  }
  if (!is_sha256_text(reply.release->sha256)) return Error("the update service returned an invalid SHA-256 digest");
  return std::optional<Release>(std::move(*reply.release));
}

CheckOutcome check_for_update(const UpdateEndpoints& endpoints, const fs::path& data_folder) {
  UpdateCheckRequest body{std::string(program_version()), std::string(kUpdatePlatform), installation_id(data_folder),
                          std::string(kUpdateChannel)};
  http::HttpRequest request = update_request("https://" + endpoints.check_host + "/v1/check", endpoints.ca_file);
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = update_check_request_json(body);
  request.connect_timeout_seconds = 8;
  request.timeout_seconds = 15;

  long status = 0;
  std::string reply;
  bool too_big = false;
  http::HttpSink sink;
  sink.start = [&](long code, std::optional<std::uint64_t>) {
    status = code;
    return Status();
  };
  sink.body = [&](std::string_view bytes) -> Status {
    if (reply.size() + bytes.size() > kCheckReplyLimit) {
      too_big = true;
      return errors::input_exceeds_byte_limit();
    }
    reply.append(bytes);
    return {};
  };
  Status sent = http::http_exchange(request, sink);
  if (too_big) return std::move(sent).error().context("read the Vemra update response");
  if (!sent.ok()) return std::move(sent).error().context("connect to the Vemra update service");
  if (status < 200 || status > 299) {
    return Error("HTTP status " + http::status_text(status)).context("the Vemra update service returned an error");
  }
  return judge_check_reply(reply);
}

UpdatePageView failure_view(const Error& error, std::string_view stream_prefix, std::string_view status_prefix,
                            std::string_view page_text) {
  const std::string chain = error.chain();
  UpdatePageView view;
  view.error_stream_line = std::string(stream_prefix) + chain + "\n";
  view.status_text = std::string(status_prefix) + chain;
  view.status_is_error = true;
  view.button_label = "Retry";
  view.page_text = std::string(page_text);
  return view;
}

std::optional<UpdatePageView> record_check_outcome(UpdateState& state, const CheckOutcome& outcome, bool window_alive) {
  std::lock_guard lock(state.mutex);
  state.busy = false;
  if (!window_alive) return std::nullopt;
  UpdatePageView view;
  if (!outcome.ok()) {
    return failure_view(outcome.error(), "Vemra update check failed: ", "Update check failed: ",
                        "Could not check for updates. Click to retry.");
  }
  if (!outcome.value()) {
    view.status_text = "Vemra is up to date.";
    view.button_label = "Check now";
    view.page_text = "Vemra is up to date.";
    return view;
  }
  const Release& r = *outcome.value();
  state.pending = r;
  view.status_text = "Vemra " + r.version + " is available. Click Install update to confirm.";
  const std::string notes(trim_ascii_space(r.release_notes));
  view.page_text = notes.empty() ? "An update is available. Click to confirm installation."
                                 : notes + " \u2014 click to confirm installation.";
  view.button_label = "Install update";
  return view;
}

}  // namespace vemra::updates
