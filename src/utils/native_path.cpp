#include "utils/native_path.h"

#include <cstdint>
#include <cstdlib>

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra {
namespace {

#if defined(_WIN32)
// Decodes UTF-16; an unpaired surrogate is U+FFFD when `lossy`, else the conversion fails.
bool to_utf8(std::wstring_view w, bool lossy, std::string& out) {
  out.clear();
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = static_cast<std::uint16_t>(w[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size()) {
      const char32_t low = static_cast<std::uint16_t>(w[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (!lossy) return false;
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return true;
}
#endif

}  // namespace

std::filesystem::path path_from_utf8(std::string_view utf8) {
#if defined(_WIN32)
  const std::string valid = utf8_lossy(utf8);
  std::wstring w;
  w.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const char32_t cp = decode_utf8(valid, i);
    if (cp >= 0x10000) {
      w.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      w.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      w.push_back(static_cast<wchar_t>(cp));
    }
  }
  return std::filesystem::path(std::move(w));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::optional<std::string> utf8_from_path(const std::filesystem::path& path) {
#if defined(_WIN32)
  std::string out;
  if (!to_utf8(path.native(), false, out)) return std::nullopt;
  return out;
#else
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
#endif
}

std::string path_text(const std::filesystem::path& path) {
#if defined(_WIN32)
  std::string out;
  to_utf8(path.native(), true, out);
  return out;
#else
  return utf8_lossy(path.native());
#endif
}

std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
  std::optional<std::string> stem = utf8_from_path(path.stem());
  if (!stem || stem->empty()) return std::nullopt;
  return stem;
}

std::optional<std::string> extension_text(const std::filesystem::path& path) {
  std::optional<std::string> ext = utf8_from_path(path.extension());
  if (!ext || ext->size() < 2) return std::nullopt;
  return ext->substr(1);
}

bool has_extension_ascii(const std::filesystem::path& path, std::string_view ext) {
  const std::optional<std::string> e = extension_text(path);
  return e && equals_ignore_ascii_case(*e, ext);
}

bool is_absolute_path(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::wstring& p = path.native();
  auto separator = [&p](std::size_t i) { return i < p.size() && (p[i] == L'\\' || p[i] == L'/'); };
  const bool drive = p.size() >= 2 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':';
  if (drive) return separator(2);
  // Two separators, a server (or "?" or "."), a separator and a share (or what the prefix names).
  if (!separator(0) || !separator(1)) return false;
  std::size_t i = 2;
  while (i < p.size() && !separator(i)) ++i;
  return i > 2 && i + 1 < p.size() && !separator(i + 1);
#else
  return path.is_absolute();
#endif
}

std::filesystem::path join_path(const std::filesystem::path& base, const std::filesystem::path& relative) {
  if (is_absolute_path(relative)) return relative;
  return base / relative;
}

std::optional<std::string> env_text(const std::string& name) {
#if defined(_WIN32)
  // The narrow environment is in the ANSI code page; the wide one holds the real text.
  const wchar_t* value = _wgetenv(path_from_utf8(name).native().c_str());
  if (value == nullptr) return std::nullopt;
  return utf8_from_path(std::filesystem::path(value));
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
#endif
}

std::optional<std::filesystem::path> env_path(const std::string& name) {
#if defined(_WIN32)
  const wchar_t* value = _wgetenv(path_from_utf8(name).native().c_str());
#else
  const char* value = std::getenv(name.c_str());
#endif
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

std::vector<std::filesystem::path> search_path_folders() {
#if defined(_WIN32)
  constexpr char kSeparator = ';';
#else
  constexpr char kSeparator = ':';
#endif
  std::vector<std::filesystem::path> folders;
  const std::optional<std::filesystem::path> value = env_path("PATH");
  if (!value) return folders;
  const std::filesystem::path::string_type& text = value->native();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(static_cast<std::filesystem::path::value_type>(kSeparator), start);
    if (end == std::string::npos) end = text.size();
    auto folder = text.substr(start, end - start);
#if defined(_WIN32)
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
#endif
    if (!folder.empty()) folders.emplace_back(std::move(folder));
    start = end + 1;
  }
  return folders;
}

}  // namespace vemra
