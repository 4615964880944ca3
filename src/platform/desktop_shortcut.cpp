/*
 * Names the desktop shortcut, judges what already occupies a name, builds the entry text and
 * locates the Desktop folder. A candidate is judged by reading the program from the file there and
 * comparing it with the wanted one in a common path form. The reader for desktop entries undoes
 * the same two layers of escaping that the entry writer applies. The folder lookup goes from the
 * environment to the user-dirs file and then to a default under the home folder.
 */
#include "platform/desktop_shortcut.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/desktop_entry.h"
#include "platform/desktop_exec.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace vemra::platform {

namespace fs = std::filesystem;

std::string desktop_shortcut_name(int n, std::string_view extension) {
  const std::string ext(extension);
  if (n <= 1) return "Vemra" + ext;
  if (n == 2) return "Vemra (portable)" + ext;
  return "Vemra (portable " + std::to_string(n) + ")" + ext;
}

std::string strip_verbatim_prefix(std::string_view path) {
  // The UNC forms are tested first because \\?\UNC\srv\x also matches the shorter prefix, which
  // would leave UNC\srv\x. Both are 8 characters long, and the result here is \\srv\x.
  if (path.starts_with("\\??\\UNC\\") || path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
}

std::string shortcut_target_comparison_form(std::string_view path) {
  auto form = strip_verbatim_prefix(path);
  for (char& c : form) {
    if (c == '/') c = '\\';
  }
  return form;
}

// target_form must already have gone through shortcut_target_comparison_form; only the target read
// from the file is converted here.
ShortcutCandidate desktop_shortcut_candidate(const fs::path& desktop, std::string_view target_form, int n,
                                             const ShortcutTargetReader& read_target, std::string_view extension) {
  const auto path = desktop / desktop_shortcut_name(n, extension);
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link is not reported as not found.
  const auto st = fs::symlink_status(path, ec);
  // Nothing readable there: the name is free (writing it reports its own failure).
  if (ec || st.type() == fs::file_type::not_found) return {ShortcutCandidateKind::Free, path};
  const auto target = read_target(path);
  if (target && equals_ignore_ascii_case(shortcut_target_comparison_form(*target), target_form))
    return {ShortcutCandidateKind::SameTarget, path};
  return {ShortcutCandidateKind::Taken, path};
}

// A symbolic link to a regular file is accepted, as this check follows links; folders are turned
// away before loading.
std::optional<std::string> read_desktop_shortcut_target(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto entry = DesktopEntry::load(file);
  if (!entry.ok()) return std::nullopt;
  const auto exec = entry->entry_string("Exec");
  if (!exec) return std::nullopt;
  // With an empty context, file and URL codes standing alone vanish, so /opt/vemra %U yields just
  // /opt/vemra.
  auto argv = expand_exec(*exec, ExecContext{});
  if (!argv.ok() || argv->empty() || argv->front().empty()) return std::nullopt;
  return argv->front();
}

namespace {

bool has_control_character(std::string_view text) {
  for (char c : text) {
    // Without the cast, bytes of non-ASCII UTF-8 text would be negative where char is signed and
    // would count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

// The executable and icon are checked before any text is built, so an error never comes with a
// partial entry. The comment is not checked, only escaped.
Result<std::string> program_desktop_entry(std::string_view executable, std::string_view comment,
                                          std::string_view icon) {
  if (has_control_character(executable))
    return Error("Vemra executable path cannot be written to a desktop entry: " + std::string(executable));
  if (has_control_character(icon) || !is_valid_utf8(icon))
    return Error("Vemra icon path cannot be written to a desktop entry: " + std::string(icon));
  if (!is_valid_utf8(executable))
    return Error("Vemra executable path is not valid UTF-8: " + std::string(executable));
  const auto folder = fs::path(std::string(executable)).parent_path();
  // A bare file name has no parent and fails here, since Path= would have nothing to hold.
  if (folder.empty()) return Error("Vemra executable has no parent folder");
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.4\n";
  text += "Name=Vemra\n";
  text += "Comment=" + escape_desktop_value(comment) + "\n";
  // The order matters: a reader first resolves the value escapes and then the Exec quoting. For
  // /opt/a$b the quoting gives "/opt/a\$b", and the value escape then doubles that backslash.
  text += "Exec=" + escape_desktop_value(quote_exec_argument(executable)) + "\n";
  text += "Path=" + escape_desktop_value(folder.string()) + "\n";
  text += "Icon=" + escape_desktop_value(icon) + "\n";
  text += "Terminal=false\n";
  text += "Categories=Utility;\n";
  return text;
}

// The last usable line for the key wins; a later line with a malformed or relative value leaves
// the earlier result in place.
std::optional<fs::path> parse_user_dirs(std::string_view text, std::string_view key, const fs::path& home) {
  std::optional<fs::path> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto eol = text.find('\n', pos);
    auto line = trim_ascii_space(text.substr(pos, eol == std::string_view::npos ? text.npos : eol - pos));
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    // The equals sign must follow the key directly, so a longer key that merely starts with this
    // one does not match.
    if (!line.starts_with(key) || !line.substr(key.size()).starts_with('=')) continue;
    auto value = line.substr(key.size() + 1);
    // The length test keeps a single quote character from serving as both ends, which would make
    // size - 2 wrap around below.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      path += value[i];
    }
    if (path.starts_with("$HOME/") || path == "$HOME") {
      // "$HOME/" is 6 characters, but a bare $HOME has 5, and substr(6) would throw; the minimum
      // gives an empty remainder and thus the home folder.
      found = home / path.substr(std::min<std::size_t>(path.size(), 6));
    } else if (!path.empty() && path.front() == '/') {
      found = fs::path(path);
    }
  }
  return found;
}

std::optional<fs::path> config_home() {
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v != nullptr && v[0] == '/') return fs::path(v);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home) / ".config";
  return std::nullopt;
}

// HOME is required even if the user-dirs file holds an absolute path, because it is also the base
// for $HOME values and the fallback.
std::optional<fs::path> desktop_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  if (const auto config = config_home()) {
    std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
    if (in) {
      // Filled in chunks of 4096 up to 65536 bytes; anything beyond is ignored. The final short
      // read sets the fail state, so gcount decides whether its bytes are still appended.
      std::string text;
      char buf[4096];
      while (text.size() < 65536 && (in.read(buf, sizeof buf) || in.gcount() > 0)) text.append(buf, static_cast<std::size_t>(in.gcount()));
      if (auto d = parse_user_dirs(text, "XDG_DESKTOP_DIR", home)) return d;
    }
  }
  // Also reached when the file opens but has no usable line for the key. The folder is not checked
  // for existence.
  return fs::path(home) / "Desktop";
}

}  // namespace vemra::platform
