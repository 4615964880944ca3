#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/autostart.h"
#include "platform/win_util.h"
#include "utils/native_path.h"

namespace vemra::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Vemra";
constexpr const wchar_t* kLegacyValueName = L"Zarvo";

bool deleted_or_absent(LSTATUS r) { return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND; }

}  // namespace

Status set_run_at_sign_in(bool enabled) {
  if (!enabled) {
    windows::RegistryKey key;
    const LSTATUS open = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.put());
    if (open == ERROR_FILE_NOT_FOUND || open == ERROR_PATH_NOT_FOUND) return {};
    if (open != ERROR_SUCCESS) return windows::windows_error("open Vemra sign-in startup entry", open);
    const LSTATUS first = RegDeleteValueW(key.get(), kValueName);
    const LSTATUS second = RegDeleteValueW(key.get(), kLegacyValueName);
    if (!deleted_or_absent(first)) return windows::windows_error("remove Vemra sign-in startup entry", first);
    if (!deleted_or_absent(second)) return windows::windows_error("remove legacy sign-in startup entry", second);
    return {};
  }
  // The running program itself, never the portable-executable override.
  const std::wstring self = windows::current_program_path();
  if (self.empty()) return windows::last_windows_error("locate Vemra executable");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(self), ec)) {
    return Error("Vemra executable does not exist: " + windows::utf8_from_wide(self));
  }
  const std::wstring data = L"\"" + self + L"\"";
  if (data.size() + 1 >= (std::size_t{1} << 31)) return Error("Vemra executable path is too long for the Windows registry");
  windows::RegistryKey key;
  const LSTATUS create = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                         nullptr, key.put(), nullptr);
  if (create != ERROR_SUCCESS) return windows::windows_error("create Vemra sign-in startup entry", create);
  const LSTATUS set = RegSetValueExW(key.get(), kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (set != ERROR_SUCCESS) return windows::windows_error("write Vemra sign-in startup entry", set);
  RegDeleteValueW(key.get(), kLegacyValueName);
  return {};
}

}  // namespace vemra::platform
