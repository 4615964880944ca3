// The desktop shortcut to the program: its candidate names, how an existing file is judged, and
// the desktop entry written for it (also used for the sign-in start entry).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace vemra::platform {

inline constexpr int kMaxDesktopShortcutNumber = 100;

// n = 1 "Vemra.desktop", n = 2 "Vemra (portable).desktop", n >= 3 "Vemra (portable n).desktop";
// Windows shortcuts are ".lnk" files.
std::string desktop_shortcut_name(int n, std::string_view extension = ".desktop");

// "\??\UNC\x" and "\\?\UNC\x" become "\\x", "\\?\x" becomes "x"; other paths are unchanged.
std::string strip_verbatim_prefix(std::string_view path);
// The verbatim prefix stripped and every "/" turned into "\"; compare these ignoring ASCII case.
std::string shortcut_target_comparison_form(std::string_view path);

enum class ShortcutCandidateKind { Free, SameTarget, Taken };
struct ShortcutCandidate {
  ShortcutCandidateKind kind = ShortcutCandidateKind::Taken;
  std::filesystem::path path;
  bool operator==(const ShortcutCandidate&) const = default;
};

// The program a shortcut file starts, nothing when it is not a readable shortcut.
using ShortcutTargetReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// Free when nothing at all is at the name or its metadata cannot be read (a dangling symbolic
// link is something: writing through it would create a file elsewhere); same target when a
// shortcut there starts the program; taken otherwise (another target, not a shortcut, a folder,
// a file that cannot be read as a shortcut).
ShortcutCandidate desktop_shortcut_candidate(const std::filesystem::path& desktop, std::string_view target_form, int n,
                                             const ShortcutTargetReader& read_target,
                                             std::string_view extension = ".desktop");

// The program that a desktop entry file starts: the first word of its Exec line.
std::optional<std::string> read_desktop_shortcut_target(const std::filesystem::path& file);

// A desktop entry that starts the program from its own folder, valid under desktop-file-validate.
// `icon` is an icon file's absolute path or a name in the icon theme. A program path that no
// Exec line can hold (control characters) is an error.
Result<std::string> program_desktop_entry(std::string_view executable, std::string_view comment,
                                          std::string_view icon);

// The user's Desktop folder: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
std::optional<std::filesystem::path> desktop_folder();
// The value of `key` (XDG_DESKTOP_DIR, XDG_DOWNLOAD_DIR, ...) in a user-dirs.dirs text
// ("$HOME/..." or an absolute path).
std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::optional<std::filesystem::path> config_home();

// ---- platform layer -------------------------------------------------------------------------

// true: a shortcut was created; false: one to this program is already there.
Result<bool> create_desktop_shortcut(const std::filesystem::path& executable);

// Puts the program's icon into the user's icon theme, written only when it is missing or
// differs: $XDG_DATA_HOME/icons/hicolor/scalable/apps/vemra.svg. Answers the Icon value for the
// program's desktop entries: that file, or the theme name "vemra" when it could not be written
// (said on the error stream; the entry is still worth writing).
std::string install_program_icon();

}  // namespace vemra::platform
