#include "plugin/host/api_network_p.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/known_folders.h"
#include "plugin/host/api_common_p.h"
#include "plugin/host/runtime_context.h"
#include "plugin/protocol_bounds_p.h"
#include "plugin/protocol_url_p.h"
#include "providers/dynamic/shortcut/web_address.h"
#include "utils/bounded_read.h"
#include "utils/file_access.h"
#include "utils/http/http_client.h"
#include "utils/json/writer.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;

bool is_download_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// A file name's stem and extension: the extension follows the last "." unless that dot opens
// the name; ".." has neither.
std::pair<std::string_view, std::string_view> split_file_name(std::string_view name) {
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// RFC 9110 token characters.
bool is_token_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A header that the request line could not carry as given (a line break would start a header
// of the plugin's choosing) is refused before anything is sent.
Status check_header(const std::string& name, const std::string& value) {
  if (name.empty()) return Error("invalid HTTP header name");
  for (const char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) return Error("invalid HTTP header name `" + name + "`");
  }
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return Error("invalid HTTP header value for `" + name + "`");
  }
  return {};
}

// A table of string keys and string values, ordered by key. Numbers are not taken as strings.
Result<std::map<std::string, std::string>> string_map(lua_State* L, int index, std::string_view what) {
  std::map<std::string, std::string> out;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING) {
      Error error(std::string(what) + " keys and values must be strings, got " + luaL_typename(L, -2) + " = " +
                  luaL_typename(L, -1));
      lua_pop(L, 2);
      return error;
    }
    std::size_t klen = 0;
    std::size_t vlen = 0;
    const char* k = lua_tolstring(L, -2, &klen);
    const char* v = lua_tolstring(L, -1, &vlen);
    std::string key(k, klen);
    std::string value(v, vlen);
    lua_pop(L, 1);
    if (!is_valid_utf8(key) || !is_valid_utf8(value)) {
      lua_pop(L, 1);
      return Error(std::string(what) + " text is not valid UTF-8");
    }
    out.insert_or_assign(std::move(key), std::move(value));
  }
  return out;
}

// Sends, decodes the JSON reply, bounds it and pushes it.
Result<int> push_json_reply(lua_State* L, const http::HttpRequest& request, const std::string& url) {
  VEMRA_TRY_ASSIGN(json::Value reply, http::http_get_json_value(request, url));
  VEMRA_TRY(validate_plugin_json(reply));
  json_to_lua_value(L, reply);
  return 1;
}

void require_network(lua_State* L) { require_permission(L, PluginPermission::Network); }

// A checked URL: the plugin's text for messages, and what the URL parser makes of it for the
// request (the parser drops control characters and blanks at both ends; curl would refuse them).
struct PluginUrl {
  std::string given;
  std::string request;
};

Result<PluginUrl> checked_url(std::string_view url) {
  VEMRA_TRY(validate_plugin_url(url));
  std::string_view trimmed = url;
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 0x20) trimmed.remove_prefix(1);
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 0x20) trimmed.remove_suffix(1);
  return PluginUrl{std::string(url), std::string(trimmed)};
}

// A GET with the text time-out, read up to `limit` bytes.
Result<std::string> get_bytes(const PluginUrl& url, std::size_t limit) {
  VEMRA_TRY_ASSIGN(http::HttpRequest request, http::http_get(url.request, kPluginTextTimeoutSeconds));
  return http::http_send_limited(request, url.given, limit);
}

}  // namespace

std::string clean_download_name(std::string_view requested) {
  std::string out;
  for (const char c : requested) {
    if (out.size() == kMaxDownloadNameChars) break;
    if (is_download_name_char(c)) out += c;
  }
  if (out.empty()) return std::string(kDefaultDownloadName);
  return out;
}

std::string download_candidate_name(std::string_view cleaned, int n) {
  if (n == 0) return std::string(cleaned);
  auto [stem, extension] = split_file_name(cleaned);
  if (stem.empty()) stem = kDefaultDownloadStem;
  if (extension.empty()) extension = kDefaultDownloadExtension;
  return std::string(stem) + "-" + std::to_string(n) + "." + std::string(extension);
}

Result<fs::path> save_download(const fs::path& folder, std::string_view requested, std::string_view bytes) {
  const std::string cleaned = clean_download_name(requested);
  for (int n = 0; n < kDownloadNameAttempts; ++n) {
    const fs::path candidate = folder / download_candidate_name(cleaned, n);
    VEMRA_TRY_ASSIGN(const bool created, create_new_file(candidate, bytes).context("write downloaded file"));
    if (!created) continue;
    return candidate;
  }
  return Error("could not choose a free download filename");
}

std::optional<fs::path> user_downloads_dir() { return platform::downloads_dir(); }

int api_http_get_json(lua_State* L) {
  const std::string_view url = check_text_arg(L, 1);
  require_network(L);
  return run_scripting_body(L, [&]() -> Result<int> {
    VEMRA_TRY_ASSIGN(PluginUrl target, checked_url(url));
    VEMRA_TRY_ASSIGN(http::HttpRequest request, http::http_get(target.request, kPluginJsonTimeoutSeconds));
    return push_json_reply(L, request, target.given);
  });
}

int api_http_get_text(lua_State* L) {
  const std::string_view url = check_text_arg(L, 1);
  require_network(L);
  return run_scripting_body(L, [&]() -> Result<int> {
    VEMRA_TRY_ASSIGN(PluginUrl target, checked_url(url));
    VEMRA_TRY_ASSIGN(std::string body, get_bytes(target, kPluginTextReplyLimit));
    if (!is_valid_utf8(body)) return Error("decode HTTP response as UTF-8");
    lua_pushlstring(L, body.data(), body.size());
    return 1;
  });
}

int api_http_post_form_json(lua_State* L) {
  const std::string_view url = check_text_arg(L, 1);
  check_table_arg(L, 2);
  require_network(L);
  lua_settop(L, 2);
  return run_scripting_body(L, [&]() -> Result<int> {
    VEMRA_TRY_ASSIGN(PluginUrl target, checked_url(url));
    VEMRA_TRY(validate_callback_value(L, 2));
    VEMRA_TRY_ASSIGN(auto fields, string_map(L, 2, "form field"));
    std::string body;
    for (const auto& [name, value] : fields) {
      if (!body.empty()) body += '&';
      body += dynamic::form_encode(name);
      body += '=';
      body += dynamic::form_encode(value);
    }
    VEMRA_TRY_ASSIGN(http::HttpRequest request,
                     http::http_post(target.request, http::kDefaultTimeoutSeconds,
                                     "application/x-www-form-urlencoded", std::move(body)));
    return push_json_reply(L, request, target.given);
  });
}

int api_http_post_json(lua_State* L) {
  const std::string_view url = check_text_arg(L, 1);
  check_table_arg(L, 2);
  const bool has_headers = !lua_isnoneornil(L, 3);
  if (has_headers) check_table_arg(L, 3);
  require_network(L);
  lua_settop(L, 3);
  return run_scripting_body(L, [&]() -> Result<int> {
    VEMRA_TRY_ASSIGN(PluginUrl target, checked_url(url));
    VEMRA_TRY(validate_callback_value(L, 2));
    if (has_headers) VEMRA_TRY(validate_callback_value(L, 3));
    VEMRA_TRY_ASSIGN(json::Value body, lua_value_to_json(L, 2));
    std::map<std::string, std::string> headers;
    if (has_headers) {
      VEMRA_TRY_ASSIGN(headers, string_map(L, 3, "header"));
    }
    VEMRA_TRY_ASSIGN(http::HttpRequest request, http::http_get(target.request, kPluginJsonTimeoutSeconds));
    request.method = "POST";
    bool has_content_type = false;
    for (auto& [name, value] : headers) {
      if (Status valid = check_header(name, value); !valid.ok()) {
        return std::move(valid).error().context("request " + target.given);
      }
      has_content_type = has_content_type || equals_ignore_ascii_case(name, "Content-Type");
      request.headers.emplace_back(name, value);
    }
    if (!has_content_type) request.headers.emplace_back("Content-Type", "application/json");
    request.body = json::value_to_compact(body);
    return push_json_reply(L, request, target.given);
  });
}

int api_download(lua_State* L) {
  const std::string_view url = check_text_arg(L, 1);
  const std::string_view requested = check_text_arg(L, 2);
  require_network(L);
  require_permission(L, PluginPermission::Download);
  return run_scripting_body(L, [&]() -> Result<int> {
    VEMRA_TRY_ASSIGN(PluginUrl target, checked_url(url));
    VEMRA_TRY_ASSIGN(std::string body, get_bytes(target, kPluginDownloadLimit));
    const auto& services = runtime_context(L).services;
    const std::optional<fs::path> folder =
        services && services->downloads_dir ? services->downloads_dir() : user_downloads_dir();
    if (!folder || folder->empty()) return Error("download directory is unavailable");
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return Error(ec.message()).context("create download directory");
    VEMRA_TRY_ASSIGN(fs::path saved, save_download(*folder, requested, body));
    const std::string text = utf8_lossy(saved.string());
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  });
}

}  // namespace vemra::plugin
