// The tray icon: a QSystemTrayIcon with its menu on the user-interface thread, kept by the
// tray thread, which takes new menu labels and ends at shutdown or after "Exit".
#pragma once

#include <memory>

#include "platform/platform.h"

namespace vemra::platform::linux_desktop {

// The tray thread's body. Without a GUI application, or without a tray host on the desktop,
// it ends quietly (the program runs on without an icon).
void run_tray_thread(PlatformEventSender events, Receiver<TrayLabels> labels, std::shared_ptr<TrayLabelsCell> cell,
                     PlatformStopShare stop);

}  // namespace vemra::platform::linux_desktop
