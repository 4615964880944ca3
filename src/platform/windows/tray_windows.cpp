#include "platform/windows/tray_windows_p.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win_util.h"

namespace vemra::platform::windows_desktop {
namespace {

// Lives in the window's user data while the icon exists.
struct TrayRecord {
  PlatformEventSender events;
  std::shared_ptr<TrayLabelsCell> labels;
};

TrayRecord* record_of(HWND window) { return reinterpret_cast<TrayRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void show_menu(HWND window, const TrayRecord& record) {
  const TrayLabels labels = record.labels->get();
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kTraySettingsCommand, windows::wide_from_utf8(labels.settings_label).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kTrayExitCommand, windows::wide_from_utf8(labels.exit_label).c_str());
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(window);
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr));
  // The choice comes back as a posted command, handled once the menu has closed.
  if (command != 0) PostMessageW(window, WM_COMMAND, command, 0);
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    TrayRecord* record = record_of(window);
    if (record == nullptr) return 0;
    switch (LOWORD(wparam)) {
      case kTrayExitCommand:
        record->events.send(PlatformEvent::Exit);
        PostQuitMessage(0);
        return 0;
      case kTraySettingsCommand:
        record->events.send(PlatformEvent::OpenSettings);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }
  if (message == kTrayCallbackMessage) {
    TrayRecord* record = record_of(window);
    if (record == nullptr) return 0;
    if (LOWORD(lparam) == WM_LBUTTONUP) record->events.send(PlatformEvent::Toggle);
    if (LOWORD(lparam) == WM_RBUTTONUP) show_menu(window, *record);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HICON program_icon(HINSTANCE instance) {
  // The program's icon resource 1; a program without one shows the stock application icon.
  if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1)); icon != nullptr) return icon;
  return LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

void run_tray_thread(PlatformEventSender events, Receiver<TrayLabels> labels, std::shared_ptr<TrayLabelsCell> cell,
                     PlatformStopShare stop) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  auto* record = new TrayRecord{std::move(events), std::move(cell)};
  WNDCLASSW wc{};
  wc.lpfnWndProc = tray_window_proc;
  wc.hInstance = instance;
  wc.hIcon = program_icon(instance);
  wc.lpszClassName = kTrayWindowClass;
  RegisterClassW(&wc);  // a class left from an earlier tray thread is fine
  const HWND window = CreateWindowExW(0, kTrayWindowClass, kTrayWindowClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                                      instance, nullptr);
  if (window == nullptr) {
    delete record;
    return;
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = program_icon(instance);
  lstrcpynW(data.szTip, L"vemra", ARRAYSIZE(data.szTip));
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete record;
    DestroyWindow(window);
    return;
  }
  const HANDLE stop_handle = stop->stop_event.native_handle();
  bool quit = false;
  while (!stop->stopped() && !quit) {
    while (auto pair = labels.try_recv()) record->labels->set(std::move(*pair.item));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit) break;
    const DWORD r = MsgWaitForMultipleObjectsEx(1, &stop_handle, 250, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
  }
  Shell_NotifyIconW(NIM_DELETE, &data);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  delete record;  // drops the event sender
  DestroyWindow(window);
}

}  // namespace vemra::platform::windows_desktop
