// The hotkey thread on X11: combinations are passive key grabs on the root window, the double
// tap of Ctrl is read from XInput2 raw key events (nothing is grabbed, every key goes on).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vemra::platform::linux_desktop {

// The X keysym of a virtual-key code that a hotkey text can name; none for other codes.
std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t vk);

// The thread body: arms `hotkey_text`, re-arms every text that arrives on `hotkey_texts`,
// disarms while `hotkey_pauses` says paused, sends Toggle for each press, and disarms when `stop` is signalled. Without an X display it
// says so once on stderr and only waits for the stop.
void run_hotkey_thread(PlatformEventSender events, Receiver<std::string> hotkey_texts, Receiver<bool> hotkey_pauses,
                       std::string hotkey_text, PlatformStopShare stop);

}  // namespace vemra::platform::linux_desktop
