// The Windows stop-request watch's entry points, for the tests that play the console and the
// session.
#pragma once

#include <windows.h>

namespace vemra::platform::windows_desktop {

// The hidden top-level window that hears the end of the session.
inline constexpr wchar_t kSessionWindowClass[] = L"VemraSessionEnd";

// The console control handler the watch registers.
BOOL WINAPI console_stop_handler(DWORD event);

}  // namespace vemra::platform::windows_desktop
