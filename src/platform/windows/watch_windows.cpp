#include "platform/windows/watch_windows.h"

#include <windows.h>

namespace vemra::platform::windows_desktop {

void watch_folder_tree(SourceKindSender send, std::filesystem::path folder, std::uint8_t kind, PlatformStopShare stop) {
  constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
  const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), TRUE, kFilter);
  if (change == nullptr || change == INVALID_HANDLE_VALUE) return;
  while (!stop->stopped()) {
    const HANDLE handles[2] = {change, stop->stop_event.native_handle()};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 || stop->stopped()) break;
    if (!send(kind)) break;
    if (!FindNextChangeNotification(change)) break;
  }
  FindCloseChangeNotification(change);
}

}  // namespace vemra::platform::windows_desktop
