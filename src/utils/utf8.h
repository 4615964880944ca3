// UTF-8 checks and lossy conversions: text from the system (file names, UTF-16 buffers) is
// turned into valid UTF-8 with U+FFFD in place of what cannot be decoded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemra {

bool is_valid_utf8(std::string_view text);

// Decodes one scalar at `pos` and advances it; malformed bytes read as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
// The same with ASCII decoded inline: most texts are ASCII, and matching runs this for every
// character of every text it looks at.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return decode_utf8(text, pos);
}
// Decodes the scalar that ends just before `end` (which must be > 0); U+FFFD when none does.
char32_t decode_utf8_before(std::string_view text, std::size_t end);

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Each maximal ill-formed sequence becomes one U+FFFD; valid text is returned unchanged.
std::string utf8_lossy(std::string_view bytes);

// Keeps the first `chars` characters (Unicode scalar values) of valid UTF-8 text.
void truncate_chars(std::string& text, std::size_t chars);

// What a text cut by `cut_to_bytes` ends with.
inline constexpr std::string_view kCutMark = "\u2026 [cut]";
// The text when it has at most `max_bytes` bytes; otherwise its start, cut before a character
// that would not fit, followed by kCutMark, `max_bytes` bytes at most in all (`max_bytes` is at
// least the mark's length).
std::string cut_to_bytes(std::string_view text, std::size_t max_bytes);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// UTF-16 little-endian units as stored in files: cut at the first NUL, unpaired surrogates
// become U+FFFD.
std::string utf16le_to_utf8(const unsigned char* data, std::size_t units);

// The text of a buffer a system call filled: from its first unit up to the length the call
// reported (never beyond the buffer) and up to the first NUL. A failed call (no length) gives
// nothing, which is not the same as an empty text.
std::optional<std::string> text_from_utf16_buffer(std::u16string_view buffer,
                                                  std::optional<std::size_t> reported_length);

// Appends the text between double quotes, for traces and error messages: quotes, backslashes,
// control characters, DEL and bytes that are not valid UTF-8 are escaped (\" \\ \n \t \r \u{1f}
// \x80), valid characters kept.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace vemra
