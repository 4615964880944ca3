#include "platform/windows/theme_windows_p.h"

#include <iostream>

#include <windows.h>

#include "platform/theme.h"
#include "platform/win_util.h"

namespace vemra::platform::windows_desktop {
namespace {

constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kAccentKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent";

windows::RegistryKey open_read(const wchar_t* path) {
  windows::RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) key.reset();
  return key;
}

bool read_dword(HKEY key, const wchar_t* name, DWORD& value) {
  DWORD size = sizeof value;
  return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
}

}  // namespace

bool registry_uses_dark_theme() {
  const auto key = open_read(kPersonalizeKey);
  if (!key) return false;
  DWORD value = 1;
  return read_dword(key.get(), L"AppsUseLightTheme", value) && value == 0;
}

std::uint32_t registry_accent_color() {
  const auto key = open_read(kAccentKey);
  if (!key) return kDefaultAccentColor;
  DWORD value = 0;
  if (!read_dword(key.get(), L"AccentColorMenu", value)) return kDefaultAccentColor;
  return accent_color_from_abgr(value);
}

void run_theme_watcher(PlatformEventSender events, PlatformStopShare stop) {
  const auto key = open_read(kPersonalizeKey);
  if (!key) return;
  windows::OwnedHandle changed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!changed.valid()) return;
  while (!stop->stopped()) {
    const LONG r = RegNotifyChangeKeyValue(key.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed.get(), TRUE);
    if (r != ERROR_SUCCESS) {
      std::cerr << "system theme watcher failed: Windows error " << r << std::endl;
      break;
    }
    const HANDLE handles[2] = {changed.get(), stop->stop_event.native_handle()};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 || stop->stopped()) break;
    if (!events.send(PlatformEvent::ThemeChanged)) break;
  }
}

}  // namespace vemra::platform::windows_desktop
