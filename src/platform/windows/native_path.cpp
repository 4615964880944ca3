#include "platform/windows/native_path.h"

#include <cstdint>

#include "utils/utf8.h"

namespace vemra::windows {
namespace {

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

}  // namespace

std::filesystem::path path_from_utf8(std::string_view utf8) {
  const std::string valid = utf8_lossy(utf8);
  std::wstring w;
  w.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto b0 = static_cast<unsigned char>(valid[i]);
    const int len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += static_cast<std::size_t>(len);
    if (cp >= 0x10000) {
      w.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      w.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      w.push_back(static_cast<wchar_t>(cp));
    }
  }
  return std::filesystem::path(std::move(w));
}

std::optional<std::string> utf8_from_path(const std::filesystem::path& path) {
  std::string out;
  if (!to_utf8(path.native(), false, out)) return std::nullopt;
  return out;
}

std::string utf8_lossy_from_path(const std::filesystem::path& path) {
  std::string out;
  to_utf8(path.native(), true, out);
  return out;
}

}  // namespace vemra::windows
