// Starting what a result stands for: its launch target, a launch entry, elevated or not, a
// link of a detail view, or the switch to an open window. The decisions and texts live here and
// are portable; the operations marked "platform layer" are implemented per system
// (src/platform/linux/shell_launch_linux.cpp on Linux).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::platform {

inline constexpr std::string_view kRunAsVerb = "runas";
inline constexpr std::string_view kShellIdList64Prefix = "shell:pidl64:";
inline constexpr std::string_view kShellIdListHexPrefix = "shell:pidl:";
inline constexpr std::string_view kAppsFolderPrefix = "shell:AppsFolder\\";

// Messages of the window switch; they are also source texts of the "Launcher" translations.
inline constexpr std::string_view kWindowTargetInvalid = "window target is invalid";
inline constexpr std::string_view kWindowGone = "window is no longer available";
inline constexpr std::string_view kWindowTargetChanged = "window target changed; search again";
inline constexpr std::string_view kWindowNotEligible = "window is no longer eligible";
inline constexpr std::string_view kWindowActivationRefused = "Windows refused to activate the window";
inline constexpr std::string_view kWindowManagerRefused = "the window manager did not activate the window";
// The refusal as this system's window system gives it.
#if defined(_WIN32)
inline constexpr std::string_view kActivationRefusedHere = kWindowActivationRefused;
#else
inline constexpr std::string_view kActivationRefusedHere = kWindowManagerRefused;
#endif

inline constexpr std::string_view kPreviewLinkUnsupported = "preview_link_unsupported";
inline constexpr std::string_view kPreviewLinkInvalid = "preview_link_invalid";
inline constexpr std::string_view kInvalidShellIdList = "invalid Shell identity list";

// What to start: a path, URL or shell target, its arguments as one text, and where to start it.
struct LaunchRequest {
  std::string target;
  std::string arguments;
  std::optional<std::string> working_directory;
  bool operator==(const LaunchRequest&) const = default;
};

struct WindowTarget {
  std::int64_t window = 0;
  std::uint32_t process_id = 0;
  bool operator==(const WindowTarget&) const = default;
};

// The kinds of a result's actions, in the item model's order.
enum class ActionKind { EnterSearchEngine, Launch, SwitchWindow, Plugin, OpenDetail, UpdateSession, ContextMenu };

struct ActionSummary {
  ActionKind kind = ActionKind::Launch;
  WindowTarget window;  // for SwitchWindow
  bool operator==(const ActionSummary&) const = default;
};

// What activating a result does: its actions (in order) and its own launch target.
struct ActivationRequest {
  std::vector<ActionSummary> actions;
  LaunchRequest launch;
  bool operator==(const ActivationRequest&) const = default;
};

// The first action that is not a context-menu action decides: a window switch gives its window;
// any other kind, or none, means the result's own launch target is started.
std::optional<WindowTarget> decisive_window_switch(std::span<const ActionSummary> actions);

// What the window switch needs of the window system; implemented beside the open-window list.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool window_exists(std::int64_t window) = 0;
  // The owning process, 0 when it is not known.
  virtual std::uint32_t window_process_id(std::int64_t window) = 0;
  // Still a window the open-window list would show (titled, visible, not a tool window, ...).
  virtual bool window_is_eligible(std::int64_t window) = 0;
  virtual bool window_is_minimized(std::int64_t window) = 0;
  virtual void restore_window(std::int64_t window) = 0;
  // Brings the window to the front; false when the window system refused.
  virtual bool activate_window(std::int64_t window) = 0;
};

// The checks and steps of a window switch, in order; the first failing check gives its message.
Status switch_to_window(WindowControl& control, const WindowTarget& target, std::uint32_t own_process_id);

// A shell item identifier list named by a "shell:pidl64:" (URL-safe base64, no padding) or
// "shell:pidl:" (hexadecimal) target; nothing for any other or a malformed target.
std::optional<std::vector<std::uint8_t>> decode_shell_id_list(std::string_view target);
// Whether the target claims the identifier-list form (exact, case-sensitive prefixes).
bool claims_shell_id_list(std::string_view target);

bool has_ico_extension(std::string_view path);
bool has_lnk_extension(std::string_view path);
bool has_update_stem(std::string_view path);
bool is_shell_namespace_target(std::string_view target);

// The application id of a "shell:AppsFolder\<id>" (or "/") target, prefix in any case.
std::optional<std::string> apps_folder_app_id(std::string_view target);
// The desktop file ID that an application id names: "org.foo.Bar!App" is "org.foo.Bar.desktop".
std::optional<std::string> desktop_id_from_app_id(std::string_view app_id);
// The application id of a desktop file ID: "org.foo.Bar.desktop" is "org.foo.Bar!App".
std::string app_id_from_desktop_id(std::string_view desktop_id);

// The link to open: trimmed of Unicode white space, "https://" or "http://" and nothing else,
// no white space inside.
Result<std::string> check_preview_link(std::string_view text);

// "-NoLogo -NoExit -Command \"<command>\"", the command quoted so that Windows' command-line
// split gives it back unchanged: every \" as \\\", backslashes before a quote or the end doubled.
std::string powershell_command_arguments(std::string_view command);

// The program that VEMRA_PORTABLE_EXECUTABLE names in place of the running one, for updates.
std::optional<std::string> portable_executable_override();

// ---- platform layer -------------------------------------------------------------------------

// Starts a target; the only verb is "runas" (run as administrator).
Status shell_execute_target(const LaunchRequest& request, std::optional<std::string_view> verb);
// A launch entry, elevated when asked.
inline Status launch_with_shell(const LaunchRequest& entry, bool run_as_administrator) {
  return shell_execute_target(entry, run_as_administrator ? std::optional(kRunAsVerb) : std::nullopt);
}
// Switches to the result's window or starts its launch target. Window switches go through the
// given window control, by default the desktop's own window list.
Status activate_search_result(const ActivationRequest& result, WindowControl* windows);
// A detail view's link, once check_preview_link accepts it, started as a launch target.
inline Status open_preview_link(std::string_view text) {
  VEMRA_TRY_ASSIGN(auto link, check_preview_link(text));
  return shell_execute_target(LaunchRequest{link, "", std::nullopt}, std::nullopt);
}
// Shows the folder that holds an absolute file-system path in the desktop's file manager, with
// the item selected where the file manager can select one.
Status open_containing_folder(const std::filesystem::path& target);
// The program that updates replace: portable_executable_override(), else the running program.
Result<std::string> locate_executable();

// The console that runs command shortcuts, and the arguments that run one command in it.
struct ConsoleProgram {
  std::string program;
  std::string label;
  bool operator==(const ConsoleProgram&) const = default;
};
ConsoleProgram find_console_program();
// Arguments text for the console program that runs the command and keeps the console open.
std::string console_command_arguments(std::string_view command);

}  // namespace vemra::platform
