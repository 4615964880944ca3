#include "providers/app/text.h"

#if defined(_WIN32)
#include <vector>

#include "core/engine/unicode.h"
#include "core/model/path.h"
#else
#include <unicode/unistr.h>
#include <unicode/locid.h>
#endif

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
#if defined(_WIN32)
  // No ICU here: the generated tables give the same mappings; a capital sigma that ends a word
  // becomes the final form, as ICU's context rule has it.
  namespace uc = engine::unicode;
  auto cased = [](char32_t c) { return uc::is_lowercase_letter(c) || uc::is_uppercase_letter(c); };
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < valid.size();) chars.push_back(decode_utf8(valid, i));
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == 0x3A3 && i > 0 && cased(chars[i - 1]) && (i + 1 == chars.size() || !cased(chars[i + 1]))) {
      append_utf8(out, 0x3C2);
      continue;
    }
    const uc::Lowered lowered = uc::full_lower(chars[i]);
    for (std::size_t k = 0; k < lowered.length; ++k) append_utf8(out, lowered.chars[k]);
  }
  return out;
#else
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
#endif
}

#if defined(_WIN32)
std::string path_text(const std::filesystem::path& path) { return native_path_text(path); }

namespace {
// The UTF-8 form of a name; none when it holds an unpaired surrogate.
std::optional<std::string> name_text(const std::filesystem::path& name) {
  auto text = path_to_utf8(name);
  if (!text.ok()) return std::nullopt;
  return std::move(*text);
}
}  // namespace
#else
std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

namespace {
std::optional<std::string> name_text(const std::filesystem::path& name) {
  if (!is_valid_utf8(name.native())) return std::nullopt;
  return name.native();
}
}  // namespace
#endif

std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
  auto stem = name_text(path.stem());
  if (!stem || stem->empty()) return std::nullopt;
  return stem;
}

std::optional<std::string> extension_text(const std::filesystem::path& path) {
  auto ext = name_text(path.extension());
  if (!ext || ext->size() < 2) return std::nullopt;
  return ext->substr(1);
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

std::optional<std::string> env_text(const std::string& name) {
#if defined(_WIN32)
  // The narrow environment is in the ANSI code page; the wide one holds the real text.
  const wchar_t* value = _wgetenv(Path(name).native().c_str());
  if (value == nullptr) return std::nullopt;
  auto text = path_to_utf8(std::filesystem::path(value));
  if (!text.ok()) return std::nullopt;
  return std::move(*text);
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace vemra::discovery
