#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/shell_launch.h"
#include "platform/win_util.h"
#include "platform/windows/window_win32_p.h"
#include "utils/errors.h"
#include "utils/native_path.h"
#include "utils/text.h"

namespace vemra::platform {
namespace fs = std::filesystem;

Status shell_execute_target(const LaunchRequest& request, std::optional<std::string_view> verb) {
  const auto id_list = decode_shell_id_list(request.target);
  if (!id_list && claims_shell_id_list(request.target)) return Error(std::string(kInvalidShellIdList));
  const std::wstring target = windows::wide_from_utf8(request.target);
  const std::wstring arguments = windows::wide_from_utf8(request.arguments);
  const std::wstring verb_text = verb ? windows::wide_from_utf8(*verb) : std::wstring();
  const std::wstring folder = request.working_directory ? windows::wide_from_utf8(*request.working_directory) : L"";

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | (id_list ? SEE_MASK_IDLIST : 0);
  info.lpVerb = verb ? verb_text.c_str() : nullptr;
  info.lpFile = id_list ? nullptr : target.c_str();
  // Empty arguments are no parameters at all, not an empty text.
  info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  info.lpDirectory = request.working_directory ? folder.c_str() : nullptr;
  info.nShow = SW_SHOWNORMAL;
  info.lpIDList = id_list ? const_cast<std::uint8_t*>(id_list->data()) : nullptr;
  if (!ShellExecuteExW(&info)) {
    return Error("ShellExecuteExW failed with Windows error " + std::to_string(GetLastError()));
  }
  return {};
}

Status activate_search_result(const ActivationRequest& result, WindowControl* windows) {
  if (auto window = decisive_window_switch(result.actions)) {
    windows_desktop::Win32WindowControl desktop_windows;
    return switch_to_window(windows != nullptr ? *windows : desktop_windows, *window,
                            static_cast<std::uint32_t>(GetCurrentProcessId()));
  }
  return shell_execute_target(result.launch, std::nullopt);
}

Status open_containing_folder(const fs::path& target) {
  // A drive or UNC prefix and a root; the path is already wide text here.
  if (!is_absolute_path(target)) return Error("the selected item has no supported filesystem location");
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    return Error("could not initialize COM for Explorer: HRESULT 0x" + hex_of_value(static_cast<std::uint32_t>(com), 8));
  }
  Status outcome;
  PIDLIST_ABSOLUTE item = nullptr;
  const HRESULT parsed = SHParseDisplayName(target.c_str(), nullptr, &item, 0, nullptr);
  if (FAILED(parsed)) {
    outcome = Error("could not resolve target: " + windows::hresult_text(parsed));
  } else if (item == nullptr) {
    outcome = Error("could not resolve target for Explorer");
  } else if (const HRESULT opened = SHOpenFolderAndSelectItems(item, 0, nullptr, 0); FAILED(opened)) {
    outcome = errors::could_not_open_containing_directory(
        Error(windows::hresult_text(opened)));
  }
  CoTaskMemFree(item);
  if (SUCCEEDED(com)) CoUninitialize();
  return outcome;
}

Result<std::string> locate_executable() {
  if (auto named = portable_executable_override()) return *named;
  const std::wstring self = windows::current_program_path();
  if (self.empty()) return windows::last_windows_error("locate the Vemra executable");
  return windows::utf8_from_wide(self);
}

ConsoleProgram find_console_program() {
  for (const fs::path& folder : search_path_folders()) {
    const fs::path candidate = folder / L"pwsh.exe";
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return ConsoleProgram{path_text(candidate), "PowerShell 7"};
  }
  return ConsoleProgram{"powershell.exe", "Windows PowerShell"};
}

std::string console_command_arguments(std::string_view command) { return powershell_command_arguments(command); }

}  // namespace vemra::platform
