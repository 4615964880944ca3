// The hotkey thread on Win32: combinations through RegisterHotKey (thread registration, id 1),
// the double tap of Ctrl through a low-level keyboard hook that never swallows a key.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/hotkey_registration.h"
#include "platform/platform.h"

namespace vemra::platform::windows_desktop {

// Arms and disarms on the calling thread, which must pump its messages: WM_HOTKEY arrives in
// its queue and the hook runs inside its message wait. Messages go to `err`.
class Win32HotkeyBackend final : public HotkeyBackend {
 public:
  Win32HotkeyBackend(PlatformEventSender events, std::ostream& err);
  ~Win32HotkeyBackend() override;
  bool register_global_hotkey(std::string_view text, const HotkeySpec& spec) override;
  void unregister_hotkey() override;
  void unhook_keyboard() override;

 private:
  PlatformEventSender events_;
  std::ostream& err_;
  void* hook_ = nullptr;  // HHOOK
};

// The thread body: arms `hotkey_text`, re-arms each text from `hotkey_texts`, disarms while
// `hotkey_pauses` says paused, sends Toggle for every press, and disarms when stopped.
void run_hotkey_thread(PlatformEventSender events, Receiver<std::string> hotkey_texts, Receiver<bool> hotkey_pauses,
                       std::string hotkey_text, PlatformStopShare stop);

}  // namespace vemra::platform::windows_desktop
