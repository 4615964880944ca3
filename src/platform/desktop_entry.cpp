/*
 * Reads desktop entry files and finds them by id. load reads a file up to a size limit and gives
 * it to parse, which keeps groups and keys in file order with their values still escaped; string,
 * locale_string, boolean and string_list interpret a value only when asked for it.
 * application_dirs lists the folders to search in order of precedence, and find_desktop_entry goes
 * through such a list, comparing ids that desktop_file_id makes from the paths below each folder.
 */
#include "platform/desktop_entry.h"
#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "utils/native_path.h"
#include "utils/utf8.h"

namespace vemra::platform {

namespace fs = std::filesystem;

namespace {

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "Name[de_DE@euro]" is a key with a locale; the key part must be [A-Za-z0-9-]+.
bool is_valid_key(std::string_view key) {
  const auto bracket = key.find('[');
  const auto base = key.substr(0, bracket);
  if (base.empty()) return false;
  for (char c : base) {
    if (!is_key_char(c)) return false;
  }
  if (bracket == std::string_view::npos) return true;
  const auto locale = key.substr(bracket + 1);
  // "Name[de]" leaves "de]" here. A size of 2 or more rules out the empty "Name[]", and no bracket
  // may stand inside.
  return locale.size() >= 2 && locale.back() == ']' &&
         locale.substr(0, locale.size() - 1).find_first_of("[]") == std::string_view::npos;
}

Error line_error(std::size_t line, std::string_view what) {
  return Error("desktop entry line " + std::to_string(line) + " " + std::string(what));
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<DesktopEntry> DesktopEntry::parse(std::string_view text) {
  if (!is_valid_utf8(text)) return Error("desktop entry is not valid UTF-8");
  DesktopEntry out;
  // Points into out.groups_, where adding a group can move the others, so each header sets it
  // anew.
  DesktopEntryGroup* current = nullptr;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  // pos equal to the size is still a turn: "[G]\n" gives "[G]" and then an empty line, after which
  // pos = size + 1 ends the loop.
  while (pos <= text.size()) {
    const auto eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? text.npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() + 1 : eol + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto trimmed = trim_blanks(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      if (trimmed.back() != ']') return line_error(line_no, "has an unterminated group header");
      const auto name = trimmed.substr(1, trimmed.size() - 2);
      if (name.empty() || name.find_first_of("[]") != std::string_view::npos)
        return line_error(line_no, "has an invalid group name");
      for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          return line_error(line_no, "has an invalid group name");
      }
      current = nullptr;
      // A repeated group continues the first one, as the common readers do.
      for (auto& g : out.groups_) {
        if (g.name == name) current = &g;
      }
      if (current == nullptr) {
        out.groups_.push_back(DesktopEntryGroup{std::string(name), {}});
        current = &out.groups_.back();
      }
      continue;
    }
    // The first "=" splits, so "Exec=env A=1 app" keeps "env A=1 app" as its value.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return line_error(line_no, "is not a group, key or comment");
    if (current == nullptr) return line_error(line_no, "has a key before the first group");
    const auto key = trim_blanks(line.substr(0, eq));
    if (!is_valid_key(key)) return line_error(line_no, "has an invalid key");
    // Cut from line, not from trimmed, so blanks at the end belong to the value; those before it
    // are dropped below.
    auto value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    bool replaced = false;
    // A repeated key takes the later value and keeps its first place.
    for (auto& [k, v] : current->entries) {
      if (k == key) {
        v = std::string(value);
        replaced = true;
      }
    }
    if (!replaced) current->entries.emplace_back(std::string(key), std::string(value));
  }
  return out;
}

Result<DesktopEntry> DesktopEntry::load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error("could not open desktop entry " + path_text(path));
  std::string text;
  char buf[16384];
  // The last, short block makes read fail but leaves gcount above 0, so it is still appended; the
  // next read gets nothing and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so a huge file is given up at most one block past the limit.
    if (text.size() > kMaxDesktopEntryBytes)
      return Error("desktop entry " + path_text(path) + " is larger than " +
                   std::to_string(kMaxDesktopEntryBytes) + " bytes");
  }
  if (in.bad()) return Error("could not read desktop entry " + path_text(path));
  return parse(text).context("parse desktop entry " + path_text(path));
}

const DesktopEntryGroup* DesktopEntry::group(std::string_view name) const {
  for (const auto& g : groups_) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// The key is compared whole: "Name[de]" is a key of its own, not a form of "Name".
std::optional<std::string> DesktopEntry::raw(std::string_view group_name, std::string_view key) const {
  const auto* g = group(group_name);
  if (g == nullptr) return std::nullopt;
  for (const auto& [k, v] : g->entries) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntry::string(std::string_view group_name, std::string_view key) const {
  auto v = raw(group_name, key);
  if (!v) return std::nullopt;
  return unescape_desktop_value(*v);
}

std::optional<std::string> DesktopEntry::locale_string(std::string_view group_name, std::string_view key,
                                                       std::string_view locale) const {
  // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in the match.
  std::string_view lang = locale, country, modifier;
  // For "de_DE.UTF-8@euro" the modifier has to go first, since cutting at the dot would take it
  // along. What is left gives the candidates de_DE@euro, de_DE, de@euro and de, in that order.
  if (const auto at = lang.find('@'); at != std::string_view::npos) {
    modifier = lang.substr(at + 1);
    lang = lang.substr(0, at);
  }
  if (const auto dot = lang.find('.'); dot != std::string_view::npos) lang = lang.substr(0, dot);
  if (const auto us = lang.find('_'); us != std::string_view::npos) {
    country = lang.substr(us + 1);
    lang = lang.substr(0, us);
  }
  std::vector<std::string> candidates;
  // An untranslated locale, "C.UTF-8" included once its encoding is cut, goes straight to the
  // plain key.
  if (!lang.empty() && lang != "C" && lang != "POSIX") {
    const std::string l(lang), c(country), m(modifier);
    if (!c.empty() && !m.empty()) candidates.push_back(l + "_" + c + "@" + m);
    if (!c.empty()) candidates.push_back(l + "_" + c);
    if (!m.empty()) candidates.push_back(l + "@" + m);
    candidates.push_back(l);
  }
  for (const auto& cand : candidates) {
    if (auto v = string(group_name, std::string(key) + "[" + cand + "]")) return v;
  }
  return string(group_name, key);
}

std::optional<bool> DesktopEntry::boolean(std::string_view group_name, std::string_view key) const {
  const auto v = raw(group_name, key);
  if (!v) return std::nullopt;
  // parse leaves blanks at the end of a value, so they go here; other spellings, such as "True" or
  // "1", give nothing.
  const auto t = trim_blanks(*v);
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}

// Splits while the escapes are still in place and unescapes each item afterwards: "a\;b;c\sd;"
// gives "a;b" and "c d".
std::vector<std::string> DesktopEntry::string_list(std::string_view group_name, std::string_view key) const {
  std::vector<std::string> out;
  const auto v = raw(group_name, key);
  if (!v) return out;
  std::string item;
  const std::string& s = *v;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (s[i] == '\\' && i + 1 < s.size()) {
      // The pair is taken whole, so that in "\\;" the second backslash cannot escape the ";",
      // which then ends the item.
      item += s.substr(i, 2);
      ++i;
    } else if (s[i] == ';') {
      out.push_back(unescape_desktop_value(item));
      item.clear();
    } else {
      item += s[i];
    }
  }
  // An ending ";" adds no empty item, while "a;;b" does give one in the middle.
  if (!item.empty()) out.push_back(unescape_desktop_value(item));
  return out;
}

std::string unescape_desktop_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash at the very end has no partner and stays.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    switch (raw[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += raw.substr(i, 2); break;
    }
    ++i;
  }
  return out;
}

std::string escape_desktop_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // parse drops blanks before a value, so a first space needs an escape; a second one is then
      // kept by the "\s" in front of it.
      case ' ': out += (i == 0) ? "\\s" : " "; break;
      default: out += value[i]; break;
    }
  }
  return out;
}

std::string current_messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, and the next one is tried.
    if (v != nullptr && *v != '\0') return v;
  }
  return "C";
}

std::vector<fs::path> application_dirs() {
  std::vector<fs::path> dirs;
  auto add = [&](const fs::path& base) {
    if (base.is_absolute()) dirs.push_back(base / "applications");
  };
  if (auto data_home = local_app_data_dir()) add(*data_home);
  std::string data_dirs = "/usr/local/share/:/usr/share/";
  if (const char* v = std::getenv("XDG_DATA_DIRS"); v != nullptr && *v != '\0') data_dirs = v;
  std::size_t start = 0;
  // With an ending ":" start reaches the size; the empty item is skipped and the missing colon
  // ends the loop.
  while (start <= data_dirs.size()) {
    const auto colon = data_dirs.find(':', start);
    const auto item = data_dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!item.empty() && item.front() == '/') add(fs::path(item));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return dirs;
}

// "kde/konsole.desktop" below the folder becomes "kde-konsole.desktop". This works on the path
// text alone, and a file outside the folder has no id.
std::optional<std::string> desktop_file_id(const fs::path& applications_dir, const fs::path& file) {
  const auto rel = file.lexically_normal().lexically_relative(applications_dir.lexically_normal());
  if (rel.empty() || rel.is_absolute()) return std::nullopt;
  std::string id;
  for (const auto& part : rel) {
    const auto s = part.generic_string();
    if (s == ".." || s == ".") return std::nullopt;
    if (!id.empty()) id += '-';
    id += s;
  }
  if (id.size() <= 8 || id.substr(id.size() - 8) != ".desktop") return std::nullopt;
  return id;
}

std::optional<fs::path> find_desktop_entry(std::string_view desktop_id, const std::vector<fs::path>& dirs) {
  // The id is joined to each folder below, so one that holds a separator or begins with a dot,
  // ".." for instance, is refused.
  if (desktop_id.empty() || desktop_id.find('/') != std::string_view::npos ||
      desktop_id.find('\\') != std::string_view::npos || desktop_id.front() == '.')
    return std::nullopt;
  for (const auto& dir : dirs) {
    std::error_code ec;
    const auto direct = dir / std::string(desktop_id);
    if (fs::is_regular_file(direct, ec)) return direct;
    // "kde-konsole.desktop" may live in a subfolder "kde"; only walk when a "-" allows that.
    if (desktop_id.find('-') == std::string_view::npos) continue;
    // A folder that does not exist sets ec, which ends this walk, and the next folder is tried.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // A file at the top has its own name as id, and the direct test above has already covered
      // it.
      if (it.depth() == 0 && !it->is_directory(ec)) continue;
      if (!it->is_regular_file(ec)) continue;
      if (auto id = desktop_file_id(dir, it->path()); id && *id == desktop_id) return it->path();
    }
  }
  return std::nullopt;
}

}  // namespace vemra::platform
