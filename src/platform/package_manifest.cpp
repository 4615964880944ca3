/*
 * Turns a manifest into a flat list of elements and picks one application's executable name from
 * it. The file is read whole within a size limit, checked as UTF-8 and walked once by a cursor
 * that stops at the first error. Nesting is checked with a stack of open names but not kept in the
 * result, so the lookup searches all elements by local name. Parse errors carry a message and a
 * byte position, which the manifest lookup reduces to "nothing".
 */
#include "platform/package_manifest.h"

#include <fstream>

#include "utils/text.h"

namespace vemra::platform {

namespace {

// Bounds the stack of open names: 256 elements may be open at once, and a further one is accepted
// only if it closes itself.
constexpr std::size_t kMaxDepth = 256;

// Bytes from 0x80 up count as letters, so multi-byte UTF-8 names pass without being decoded.
// Callers cast to unsigned char first, since a plain char may be negative there.
bool is_name_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A single-use cursor over text that must outlive it. pos_ never passes the end of s_, which
// starts() relies on because substr throws beyond the end.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  Result<std::vector<XmlElement>> run() {
    bool root_seen = false;
    std::vector<std::string> open;
    while (true) {
      // White space is skipped here only outside the root; inside an element text() consumes it.
      if (open.empty()) skip_space();
      if (pos_ >= s_.size()) break;
      if (s_[pos_] != '<') {
        if (open.empty()) return fail("text outside the root element");
        VEMRA_TRY(text());
        continue;
      }
      // The longer "<!" forms are tested before the bare "<!", which would otherwise reject
      // comments and CDATA sections as declarations.
      if (starts("<?")) {
        VEMRA_TRY(skip_past("?>", "an unterminated processing instruction"));
      } else if (starts("<!--")) {
        VEMRA_TRY(skip_past("-->", "an unterminated comment"));
      } else if (starts("<![CDATA[")) {
        if (open.empty()) return fail("character data outside the root element");
        VEMRA_TRY(skip_past("]]>", "an unterminated CDATA section"));
      } else if (starts("<!DOCTYPE")) {
        return fail("a document type definition, which is not allowed");
      } else if (starts("<!")) {
        return fail("a markup declaration, which is not allowed");
      } else if (starts("</")) {
        pos_ += 2;
        VEMRA_TRY_ASSIGN(auto name, read_name());
        skip_space();
        if (pos_ >= s_.size() || s_[pos_] != '>') return fail("an unterminated end tag");
        ++pos_;
        // Names are compared as written, prefix included, so <a:x> is not closed by <b:x>.
        if (open.empty() || open.back() != name) return fail("an end tag </" + name + "> that closes nothing open");
        open.pop_back();
      } else {
        if (open.empty() && root_seen) return fail("a second root element");
        root_seen = true;
        ++pos_;
        XmlElement e;
        VEMRA_TRY_ASSIGN(e.name, read_name());
        // Prefixes are cut off without resolving namespaces: "uap:Application" gets the local name
        // "Application".
        const auto colon = e.name.find(':');
        e.local_name = colon == std::string::npos ? e.name : e.name.substr(colon + 1);
        bool self_closing = false;
        while (true) {
          // The blank is demanded only once another attribute follows, so <a b="1"/> passes while
          // <a b="1"c="2"> fails.
          const bool spaced = skip_space();
          if (pos_ >= s_.size()) return fail("an unterminated start tag");
          if (s_[pos_] == '>') {
            ++pos_;
            break;
          }
          if (starts("/>")) {
            pos_ += 2;
            self_closing = true;
            break;
          }
          if (!spaced) return fail("attributes without white space between them");
          VEMRA_TRY_ASSIGN(auto attr, read_name());
          skip_space();
          if (pos_ >= s_.size() || s_[pos_] != '=') return fail("an attribute without a value");
          ++pos_;
          skip_space();
          VEMRA_TRY_ASSIGN(auto value, read_attribute_value());
          // Refusing duplicates keeps attribute() unambiguous, as it answers the first match.
          for (const auto& [k, v] : e.attributes) {
            if (k == attr) return fail("a repeated attribute " + attr);
          }
          e.attributes.emplace_back(std::move(attr), std::move(value));
        }
        if (!self_closing) {
          if (open.size() >= kMaxDepth) return fail("elements nested too deeply");
          open.push_back(e.name);
        }
        // Added at the start tag, not the end tag, so a parent precedes its children.
        elements_.push_back(std::move(e));
      }
    }
    if (!open.empty()) return fail("an element <" + open.back() + "> that is never closed");
    if (!root_seen) return fail("no root element");
    return std::move(elements_);
  }

 private:
  // The position is wherever the cursor stands when the check fails, not necessarily the start of
  // the faulty construct.
  Error fail(const std::string& what) const {
    return Error("XML has " + what + " at byte " + std::to_string(pos_));
  }
  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  bool skip_space() {
    const auto start = pos_;
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    return pos_ != start;
  }
  Status skip_past(std::string_view end, const char* what) {
    const auto at = s_.find(end, pos_);
    // The cursor has not moved yet, so the error points at the opening of the unterminated
    // construct.
    if (at == std::string_view::npos) return fail(what);
    pos_ = at + end.size();
    return {};
  }
  Result<std::string> read_name() {
    const auto start = pos_;
    if (pos_ >= s_.size() || !is_name_start(static_cast<unsigned char>(s_[pos_]))) return fail("a malformed name");
    while (pos_ < s_.size() && is_name_char(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  // One reference after "&": the predefined entities and character references only.
  Status reference(std::string& out) {
    const auto semi = s_.find(';', pos_);
    // Entered with pos_ on the "&". At most 11 characters may stand before the ";", enough for
    // "#x10FFFF", which has 8.
    if (semi == std::string_view::npos || semi - pos_ > 12) return fail("a malformed reference");
    const auto ref = s_.substr(pos_ + 1, semi - pos_ - 1);
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() >= 2 && ref[0] == '#') {
      // "#x41" gives 4, then 4 * 16 + 1 = 65, the letter A. Only a lower-case x selects
      // hexadecimal; after "#X" the X fails as a decimal digit.
      const bool hex = ref[1] == 'x';
      const auto digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return fail("a malformed character reference");
      char32_t cp = 0;
      for (char c : digits) {
        const int v = hex ? hex_digit_value(c) : c >= '0' && c <= '9' ? c - '0' : -1;
        if (v < 0) return fail("a malformed character reference");
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
        // Checked after each digit, so the next multiplication starts from at most 0x10FFFF and
        // cannot overflow 32 bits.
        if (cp > 0x10FFFF) return fail("a character reference out of range");
      }
      // NUL and the surrogate range are not characters XML may refer to, and surrogates have no
      // valid UTF-8 form.
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("a character reference out of range");
      append_utf8(out, cp);
    } else {
      return fail("an unknown entity &" + std::string(ref) + ";");
    }
    pos_ = semi + 1;
    return {};
  }
  Result<std::string> read_attribute_value() {
    if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return fail("an unquoted attribute value");
    const char quote = s_[pos_++];
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return fail("an unterminated attribute value");
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (c == '<') return fail("a '<' in an attribute value");
      if (c == '&') {
        // The decoded character goes straight to the output, so a line break written as "&#10;"
        // stays a line break while a literal one becomes a blank.
        VEMRA_TRY(reference(out));
        continue;
      }
      // White space in attribute values is normalised to blanks.
      out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
      ++pos_;
    }
  }
  Status text() {
    // Text is not part of the result, but its references are still decoded so that a malformed one
    // fails the document.
    std::string ignored;
    while (pos_ < s_.size() && s_[pos_] != '<') {
      if (s_[pos_] == '&') {
        VEMRA_TRY(reference(ignored));
        ignored.clear();
      } else {
        ++pos_;
      }
    }
    return {};
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<XmlElement> elements_;
};

std::optional<std::string> read_bounded(const std::filesystem::path& path, std::size_t limit) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  // A file that shrank after the size was taken fails here rather than leaving zero bytes at the
  // end.
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  // A file that grew after the size was taken is not read past the limit.
  if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  return text;
}

}  // namespace

// Matches the name as written, case included. The pointer refers into this element and lasts only
// as long as its attribute list is unchanged.
const std::string* XmlElement::attribute(std::string_view attribute_name) const {
  for (const auto& [k, v] : attributes) {
    if (k == attribute_name) return &v;
  }
  return nullptr;
}

Result<std::vector<XmlElement>> parse_xml_elements(std::string_view text) {
  // Checked once up front, because the reader passes bytes from 0x80 up through names and values
  // unexamined.
  if (!is_valid_utf8(text)) return Error("XML is not valid UTF-8");
  return XmlReader(text).run();
}

std::size_t count_manifest_executables(const std::vector<const XmlElement*>& applications, std::string_view executable) {
  std::size_t n = 0;
  for (const auto* app : applications) {
    if (const auto* exe = app->attribute("Executable"); exe != nullptr && equals_ignore_ascii_case(*exe, executable)) ++n;
  }
  return n;
}

std::optional<std::string> read_appx_manifest(const std::filesystem::path& install_folder,
                                              std::string_view app_user_model_id) {
  auto text = read_bounded(install_folder / "AppxManifest.xml", kMaxManifestBytes);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  // Leading byte order marks are removed because the reader would report them as text outside the
  // root element.
  std::string_view body = *text;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  auto elements = parse_xml_elements(body);
  if (!elements.ok()) return std::nullopt;
  const auto bang = app_user_model_id.find('!');
  if (bang == std::string_view::npos) return std::nullopt;
  const auto app_id = app_user_model_id.substr(bang + 1);

  // These pointers refer into *elements, which must stay unchanged while they are used.
  std::vector<const XmlElement*> applications;
  for (const auto& e : *elements) {
    if (e.local_name == "Application") applications.push_back(&e);
  }
  const XmlElement* chosen = nullptr;
  for (const auto* app : applications) {
    // The first application with a matching id wins, even if a later one has the same id.
    if (const auto* id = app->attribute("Id"); id != nullptr && equals_ignore_ascii_case(*id, app_id)) {
      chosen = app;
      break;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  const auto* executable = chosen->attribute("Executable");
  // The count includes the chosen application itself, so 1 means that no other names the same
  // executable. The whole attribute is compared, folder part included.
  if (executable == nullptr || count_manifest_executables(applications, *executable) != 1) return std::nullopt;
  // "bin\Foo.Bar.exe" becomes "Foo.Bar.exe" and then "Foo.Bar". Only the last extension goes, and
  // a dot in first place is kept, so ".exe" stays whole.
  std::string_view segment = *executable;
  if (const auto cut = segment.find_last_of("\\/"); cut != std::string_view::npos) segment = segment.substr(cut + 1);
  if (const auto dot = segment.rfind('.'); dot != std::string_view::npos && dot > 0) segment = segment.substr(0, dot);
  const auto name = trim_view(segment);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace vemra::platform
