#include "platform/windows/hotkey_windows_p.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <optional>

#include <windows.h>

#include "platform/double_tap.h"

namespace vemra::platform::windows_desktop {
namespace {

constexpr int kHotkeyId = 1;

// What the hook procedure reads: Windows calls it without an argument of ours.
std::atomic<bool> g_hook_enabled{false};
std::mutex g_sender_mutex;
std::optional<PlatformEventSender> g_hook_sender;
std::mutex g_state_mutex;
DoubleCtrlState g_state;

CtrlKey ctrl_key_of(DWORD vk) {
  switch (vk) {
    case VK_LCONTROL: return CtrlKey::Left;
    case VK_RCONTROL: return CtrlKey::Right;
    case VK_CONTROL: return CtrlKey::Either;
    default: return CtrlKey::Other;
  }
}

LRESULT CALLBACK double_ctrl_hook_proc(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && g_hook_enabled.load()) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    bool fire = false;
    if (down || up) {
      std::lock_guard lock(g_state_mutex);
      fire = g_state.on_key(down, ctrl_key_of(event->vkCode), static_cast<std::uint32_t>(event->time));
    }
    if (fire) {
      std::lock_guard lock(g_sender_mutex);
      if (g_hook_sender) g_hook_sender->send(PlatformEvent::Toggle);
    }
  }
  return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

Win32HotkeyBackend::Win32HotkeyBackend(PlatformEventSender events, std::ostream& err)
    : events_(std::move(events)), err_(err) {}

Win32HotkeyBackend::~Win32HotkeyBackend() { unhook_keyboard(); }

bool Win32HotkeyBackend::register_global_hotkey(std::string_view text, const HotkeySpec& spec) {
  if (spec.kind == HotkeySpec::Kind::Combination) {
    unhook_keyboard();
    if (RegisterHotKey(nullptr, kHotkeyId, spec.modifiers | MOD_NOREPEAT, spec.key)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
      err_ << "could not register global hotkey " << text
           << ": already registered by another application (Windows error 1409)" << std::endl;
    } else {
      err_ << "could not register global hotkey " << text << ": Windows error " << code << std::endl;
    }
    return false;
  }
  if (spec.kind != HotkeySpec::Kind::DoubleCtrl) return false;
  if (hook_ != nullptr) {
    g_hook_enabled = true;
    return true;
  }
  {
    std::lock_guard lock(g_sender_mutex);
    g_hook_sender = events_;
  }
  {
    std::lock_guard lock(g_state_mutex);
    g_state.reset();
  }
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, double_ctrl_hook_proc, GetModuleHandleW(nullptr), 0);
  if (hook == nullptr) {
    const DWORD code = GetLastError();
    {
      std::lock_guard lock(g_sender_mutex);
      g_hook_sender.reset();
    }
    err_ << "could not install double-Ctrl hotkey hook: Windows error " << code << std::endl;
    return false;
  }
  hook_ = hook;
  g_hook_enabled = true;
  return true;
}

void Win32HotkeyBackend::unregister_hotkey() { UnregisterHotKey(nullptr, kHotkeyId); }

void Win32HotkeyBackend::unhook_keyboard() {
  g_hook_enabled = false;
  if (hook_ != nullptr) UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
  hook_ = nullptr;
  {
    std::lock_guard lock(g_sender_mutex);
    g_hook_sender.reset();
  }
  std::lock_guard lock(g_state_mutex);
  g_state.reset();
}

void run_hotkey_thread(PlatformEventSender events, Receiver<std::string> hotkey_texts, Receiver<bool> hotkey_pauses,
                       std::string hotkey_text, PlatformStopShare stop) {
  // The thread's message queue exists before the first registration posts to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  Win32HotkeyBackend backend(events, std::cerr);
  HotkeyRegistration registration(backend, std::move(hotkey_text), std::cerr);
  registration.start();
  const HANDLE stop_handle = stop->stop_event.native_handle();
  while (!stop->stopped()) {
    // Before the keys that came meanwhile: a pause sent before them keeps them from the hotkey.
    while (auto pause = hotkey_pauses.try_recv()) registration.set_paused(*pause.item);
    while (auto text = hotkey_texts.try_recv()) registration.change_text(*text.item);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY && msg.wParam == kHotkeyId) events.send(PlatformEvent::Toggle);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD r = MsgWaitForMultipleObjectsEx(1, &stop_handle, 250, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
  }
  registration.finish();
}

}  // namespace vemra::platform::windows_desktop
