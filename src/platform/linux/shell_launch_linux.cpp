#include "platform/linux/shell_launch_linux_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/desktop_entry.h"
#include "platform/desktop_exec.h"
#include "platform/launch_arguments.h"
#include "utils/errors.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/utf8.h"
#include "platform/linux/launch_process_p.h"
#include "platform/linux/shell_launch_window_x11_p.h"

namespace vemra::platform {

namespace ld = linux_desktop;
namespace fs = std::filesystem;

namespace {

// Long enough for xdg-open or pkexec to fail on a bad request; a handler that keeps running past
// it has taken the request over.
constexpr std::chrono::milliseconds kHelperExitWait{3000};

bool has_url_scheme(std::string_view target) {
  const auto colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto is_alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!is_alpha(target[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = target[i];
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// An executable file is started as a program only when it is one (an ELF image or a script
// with "#!"); a document that merely has the execute bit is opened with its handler.
bool is_program_file(const std::string& path) {
  if (::access(path.c_str(), X_OK) != 0) return false;
  std::ifstream in(path, std::ios::binary);
  std::array<char, 4> magic{};
  in.read(magic.data(), magic.size());
  if (in.gcount() >= 2 && magic[0] == '#' && magic[1] == '!') return true;
  return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

Result<std::string> require_program(std::string_view name) {
  if (auto p = ld::find_program_in_path(name)) return *p;
  return Error::from_errno("could not find " + std::string(name), ENOENT);
}

Result<std::string> terminal_program() {
  const auto console = find_console_program();
  return require_program(console.program);
}

ld::LaunchPlan open_with_xdg_open(std::string xdg_open, const std::string& target,
                                  const std::optional<std::string>& working_directory) {
  return ld::LaunchPlan{{std::move(xdg_open), target}, working_directory, true};
}

Error not_a_program_for_elevation(const std::string& target) {
  return Error("only a program can be run as administrator: " + target);
}

bool is_posix_shell(const std::string& shell) {
  const auto name = fs::path(shell).filename().string();
  for (const char* s : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "yash", "posh"}) {
    if (name == s) return true;
  }
  return false;
}

}  // namespace

namespace linux_desktop {

Result<LaunchPlan> plan_desktop_entry_launch(const std::string& entry_path, const LaunchRequest& request,
                                             bool elevated) {
  VEMRA_TRY_ASSIGN(auto entry, DesktopEntry::load(entry_path));
  const auto type = entry.entry_string("Type").value_or("");
  if (type == "Link") {
    if (elevated) return not_a_program_for_elevation(entry_path);
    const auto url = entry.entry_string("URL");
    if (!url || url->empty()) return Error("desktop entry " + entry_path + " has no URL");
    VEMRA_TRY_ASSIGN(auto xdg_open, require_program("xdg-open"));
    return open_with_xdg_open(std::move(xdg_open), *url, request.working_directory);
  }
  if (type != "Application") return Error("desktop entry " + entry_path + " is not an application");
  const auto exec = entry.entry_string("Exec");
  if (!exec || trim_ascii_space(*exec).empty()) return Error("desktop entry " + entry_path + " has no Exec line");
  ExecContext ctx;
  ctx.items = split_launch_arguments(request.arguments);
  ctx.icon = entry.entry_string("Icon").value_or("");
  ctx.name = entry.locale_string(kDesktopEntryGroup, "Name", current_messages_locale()).value_or("");
  ctx.entry_path = entry_path;
  VEMRA_TRY_ASSIGN(auto argv, expand_exec(*exec, ctx).context("read Exec line of " + entry_path));
  VEMRA_TRY_ASSIGN(argv.front(), require_program(argv.front()));

  LaunchPlan plan;
  plan.working_directory = request.working_directory;
  if (auto path = entry.entry_string("Path"); path && !path->empty()) plan.working_directory = *path;
  if (elevated) {
    VEMRA_TRY_ASSIGN(auto pkexec, require_program("pkexec"));
    argv.insert(argv.begin(), std::move(pkexec));
    plan.helper = true;
  }
  if (entry.entry_boolean("Terminal").value_or(false)) {
    VEMRA_TRY_ASSIGN(auto terminal, terminal_program());
    argv.insert(argv.begin(), {std::move(terminal), "-e"});
    plan.helper = false;
  }
  plan.argv = std::move(argv);
  return plan;
}

Result<LaunchPlan> plan_shell_launch(const LaunchRequest& request, std::optional<std::string_view> verb) {
  const bool elevated = verb.has_value();
  if (verb && *verb != kRunAsVerb) return Error("unsupported launch verb " + std::string(*verb));
  const std::string& target = request.target;
  if (claims_shell_id_list(target)) {
    if (!decode_shell_id_list(target)) return Error(std::string(kInvalidShellIdList));
    return Error("shell identity lists cannot be opened on this system");
  }
  if (trim_view(target).empty()) return Error("launch target is empty");

  if (auto app_id = apps_folder_app_id(target)) {
    const auto desktop_id = desktop_id_from_app_id(*app_id);
    const auto entry = desktop_id ? find_desktop_entry(*desktop_id, application_dirs()) : std::nullopt;
    if (!entry) return Error("application " + *app_id + " is not installed");
    return plan_desktop_entry_launch(entry->string(), request, elevated);
  }
  if (is_shell_namespace_target(target))
    return Error("shell location " + target + " cannot be opened on this system");

  if (target.front() != '/' && has_url_scheme(target)) {
    if (elevated) return not_a_program_for_elevation(target);
    VEMRA_TRY_ASSIGN(auto xdg_open, require_program("xdg-open"));
    return open_with_xdg_open(std::move(xdg_open), target, request.working_directory);
  }

  std::string path = target;
  if (target.front() != '/') {
    if (target.find('/') == std::string::npos) {
      // A bare name is a program of PATH, never a file of the current folder.
      auto program = ld::find_program_in_path(target);
      if (!program) return Error::from_errno("could not find " + target, ENOENT);
      path = *program;
    } else if (request.working_directory && !request.working_directory->empty() &&
               request.working_directory->front() == '/') {
      path = (fs::path(*request.working_directory) / target).lexically_normal().string();
    } else {
      return Error("relative launch target " + target + " needs an absolute working folder");
    }
  }

  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Error::from_errno("could not open " + target, errno);
  if (S_ISREG(st.st_mode) && path.ends_with(".desktop")) return plan_desktop_entry_launch(path, request, elevated);
  if (S_ISREG(st.st_mode) && is_program_file(path)) {
    LaunchPlan plan;
    plan.argv.push_back(path);
    for (auto& a : split_launch_arguments(request.arguments)) plan.argv.push_back(std::move(a));
    plan.working_directory = request.working_directory;
    if (elevated) {
      VEMRA_TRY_ASSIGN(auto pkexec, require_program("pkexec"));
      plan.argv.insert(plan.argv.begin(), std::move(pkexec));
      plan.helper = true;
    }
    return plan;
  }
  if (elevated) return not_a_program_for_elevation(target);
  // Documents and folders open with their handler; xdg-open takes no further arguments.
  VEMRA_TRY_ASSIGN(auto xdg_open, require_program("xdg-open"));
  return open_with_xdg_open(std::move(xdg_open), path, request.working_directory);
}

}  // namespace linux_desktop

Status shell_execute_target(const LaunchRequest& request, std::optional<std::string_view> verb) {
  VEMRA_TRY_ASSIGN(auto plan, ld::plan_shell_launch(request, verb));
  ld::SpawnOptions options;
  options.working_directory = plan.working_directory;
  // Without a folder of its own a program starts in the home folder, as from the desktop's
  // menus, never in whatever folder this program runs in (its versioned runtime folder).
  if (!options.working_directory || options.working_directory->empty()) {
    std::error_code ec;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/' && fs::is_directory(home, ec)) options.working_directory = std::string(home);
  }
  if (plan.helper) options.wait_for_exit = kHelperExitWait;
  return ld::spawn_program(plan.argv, options);
}

Status activate_search_result(const ActivationRequest& result, WindowControl* windows) {
  if (auto window = decisive_window_switch(result.actions)) {
    ld::X11WindowControl desktop_windows;
    return switch_to_window(windows != nullptr ? *windows : desktop_windows, *window,
                            static_cast<std::uint32_t>(::getpid()));
  }
  return shell_execute_target(result.launch, std::nullopt);
}

Status open_containing_folder(const fs::path& path) {
  if (path.empty() || !path.is_absolute() || !is_valid_utf8(path.native())) {
    return Error("the selected item has no supported filesystem location");
  }
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  if (ec) return Error("could not resolve target: " + ec.message());
  if (!path.has_parent_path()) return Error("could not resolve target for Explorer");
  // File managers on this desktop open folders, not selections: the folder that holds it.
  LaunchRequest request;
  request.target = path_text(path.parent_path());
  Status opened = shell_execute_target(request, std::nullopt);
  if (!opened.ok()) return errors::could_not_open_containing_directory(opened.error());
  return {};
}

Result<std::string> locate_executable() {
  if (auto named = portable_executable_override()) return *named;
  std::error_code ec;
  auto self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Error::from_errno(ec.value()).context("locate the Vemra executable");
  return self.string();
}

ConsoleProgram find_console_program() {
  std::vector<std::string> names;
  if (const char* t = std::getenv("TERMINAL"); t != nullptr && *t != '\0') names.emplace_back(t);
  names.emplace_back("x-terminal-emulator");
  names.emplace_back("xterm");
  for (const auto& name : names) {
    if (auto path = ld::find_program_in_path(name)) return ConsoleProgram{*path, fs::path(*path).filename().string()};
  }
  // Left to the launch, which reports that it cannot be found.
  return ConsoleProgram{"xterm", "xterm"};
}

std::string console_command_arguments(std::string_view command) {
  std::string shell = "/bin/sh";
  if (const char* s = std::getenv("SHELL"); s != nullptr && s[0] == '/') shell = s;
  // The command travels as its own argument and the fixed script evaluates it, so it is read
  // exactly as typed; then the user's shell takes over to keep the console open.
  const std::string runner = is_posix_shell(shell) ? shell : "/bin/sh";
  return join_launch_arguments({"-e", runner, "-c", "eval \"$1\"; exec \"$0\"", shell, std::string(command)});
}

}  // namespace vemra::platform
