// The tray icon on Win32: a hidden window of class "VemraTrayWindow" owns the notification-area
// icon and its menu, on the tray thread.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace vemra::platform::windows_desktop {

inline constexpr const wchar_t* kTrayWindowClass = L"VemraTrayWindow";
inline constexpr unsigned kTrayCallbackMessage = 0x8001;  // WM_APP + 1
inline constexpr unsigned kTrayIconId = 1;
inline constexpr unsigned kTraySettingsCommand = 1000;
inline constexpr unsigned kTrayExitCommand = 1001;

// The tray thread's body: ends at shutdown or right after "Exit", removing the icon first; a
// window or icon that cannot be created ends it quietly.
void run_tray_thread(PlatformEventSender events, Receiver<TrayLabels> labels, std::shared_ptr<TrayLabelsCell> cell,
                     PlatformStopShare stop);

}  // namespace vemra::platform::windows_desktop
