#include "providers/app/target_keys_p.h"

#include <climits>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include "platform/shell_discovery.h"
#endif
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/url/url.h"
#include "utils/utf8.h"

namespace vemra::discovery {

#if !defined(_WIN32)
namespace {

// The local path of a file URL, percent-decoded; none when the URL has a foreign host or a
// segment that does not decode to text.
std::optional<std::string> file_url_path(std::string_view text) {
  auto url = parse_url(text);
  if (!url || url->scheme != "file") return std::nullopt;
  std::string out;
  if (!url->host.empty() && url->host != "localhost") {
    out = "//" + url->host;
  }
  out += percent_decode(url->path);
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace
#endif

bool is_shell_namespace_target(std::string_view target) {
  std::string text = utf8_lossy(target);
  std::string_view t = trim_view(text);
  return starts_with_ignore_ascii_case(t, "shell:") || t.starts_with("::");
}

std::string canonical_file_path(std::string_view path) {
#if defined(_WIN32)
  return platform::windows_desktop::windows_canonical_file_path(path);
#else
  if (is_valid_utf8(path) && path.starts_with("shell:pidl64:")) return std::string(path);
  std::string text = utf8_lossy(path);
  if (auto local = file_url_path(trim_view(text))) text = *local;
  if (std::getenv("VEMRA_RESOLVE_LINKS") != nullptr) {
    char buffer[PATH_MAX];
    if (::realpath(std::string(trim_view(text)).c_str(), buffer) != nullptr) text = buffer;
  }
  std::string_view t = trim_view(text);
  const bool rooted = t.starts_with('/');
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '/') {
      std::string_view piece = t.substr(start, i - start);
      if (piece == "..") {
        if (!kept.empty()) kept.pop_back();
      } else if (!piece.empty() && piece != ".") {
        kept.push_back(piece);
      }
      start = i + 1;
    }
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
#endif
}

bool is_web_url(std::string_view target) {
  auto url = parse_url(trim_view(utf8_lossy(target)));
  return url && (url->scheme == "http" || url->scheme == "https");
}

std::optional<std::string> url_identity(std::string_view text) {
  auto url = parse_url(trim_view(text));
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return url->href_without_fragment();
}

std::optional<std::string> url_identity_of_target(std::string_view target, const std::optional<std::string>& arguments) {
  if (auto id = url_identity(utf8_lossy(target))) return id;
  if (!arguments) return std::nullopt;
  std::string_view rest = *arguments;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= 0x09 && rest[i] <= 0x0D))) ++i;
    std::size_t start = i;
    while (i < rest.size() && !(rest[i] == ' ' || (rest[i] >= 0x09 && rest[i] <= 0x0D))) ++i;
    std::string_view word = rest.substr(start, i - start);
    while (!word.empty() && word.front() == '"') word.remove_prefix(1);
    while (!word.empty() && word.back() == '"') word.remove_suffix(1);
    if (word.empty()) continue;
    if (auto id = url_identity(word)) return id;
  }
  return std::nullopt;
}

std::optional<std::string> aumid_from_target(std::string_view text) {
  std::string_view t = text;
  auto strip = [](char c) { return c == '"' || c == ' ' || (c >= 0x09 && c <= 0x0D); };
  for (;;) {
    std::string_view before = t;
    t = trim_view(t);
    while (!t.empty() && strip(t.front())) t.remove_prefix(1);
    while (!t.empty() && strip(t.back())) t.remove_suffix(1);
    if (t == before) break;
  }
  if (!starts_with_ignore_ascii_case(t, kAppsFolderPrefix)) return std::nullopt;
  std::string_view rest = trim_view(t.substr(kAppsFolderPrefix.size()));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> file_system_key(std::string_view target) {
  if (is_shell_namespace_target(target) || is_web_url(target)) return std::nullopt;
  std::string key = canonical_file_path(target);
  if (key.empty()) return std::nullopt;
  return key;
}

std::optional<std::string> launch_entry_fs_key(const LaunchEntry& entry) {
  const std::string& target = native_path_text(entry.target.fs());
  if (is_shell_namespace_target(target) || is_web_url(target)) return std::nullopt;
  if (!entry.working_directory) return file_system_key(target);
  return file_system_key(native_path_text(join_path(entry.working_directory->fs(), entry.target.fs())));
}

bool same_file_system_key(const LaunchEntry& a, const LaunchEntry& b) {
  auto ka = launch_entry_fs_key(a);
  if (!ka) return false;
  auto kb = launch_entry_fs_key(b);
  return kb && *ka == *kb;
}

std::filesystem::path resolve_shortcut_path(const std::filesystem::path& shortcut_file,
                                            const std::optional<std::filesystem::path>& path,
                                            const std::filesystem::path& fallback) {
  if (!path) return fallback;
  std::filesystem::path expanded = Path(expand_env_references(native_path_text(*path))).fs();
  if (!shortcut_file.has_parent_path()) return expanded;
  return join_path(shortcut_file.parent_path(), expanded);
}

std::string expand_env_references(std::string_view path) {
  std::string text = utf8_lossy(path);
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = text.find('%', pos);
    if (open == std::string::npos) break;
    std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    std::string name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value = name.empty() ? std::nullopt : env_text(name);
    if (value) {
      std::string v = std::move(*value);
      text.replace(open, close - open + 1, v);
      pos = open + v.size();
    } else {
      pos = close + 1;
    }
  }
  return text;
}

std::string alnum_key(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

bool package_identity_conflict(const SearchResult& a, const SearchResult& b) {
  if (a.app_user_model_id && b.app_user_model_id && !equals_ignore_ascii_case(*a.app_user_model_id, *b.app_user_model_id)) {
    return true;
  }
  return a.package_family_name && b.package_family_name &&
         !equals_ignore_ascii_case(*a.package_family_name, *b.package_family_name);
}

}  // namespace vemra::discovery
