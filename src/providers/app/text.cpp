#include "providers/app/text.h"

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>

#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::discovery {

std::string unicode_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii_lower(text);
  std::string valid = utf8_lossy(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
  std::string stem = path.stem().native();
  if (stem.empty() || !is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

std::optional<std::string> extension_text(const std::filesystem::path& path) {
  std::string ext = path.extension().native();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return std::nullopt;
  return ext.substr(1);
}

bool has_extension_ascii(const std::filesystem::path& path, std::string_view ext) {
  auto e = extension_text(path);
  return e && equals_ignore_ascii_case(*e, ext);
}

void write_error_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace vemra::discovery
