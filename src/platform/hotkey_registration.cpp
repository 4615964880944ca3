#include "platform/hotkey_registration.h"

#include <ostream>
#include <utility>

namespace vemra::platform {

bool register_initial_hotkey(std::string_view text, HotkeyBackend& backend, std::ostream& err) {
  HotkeySpec spec = parse_hotkey(text);
  if (spec.kind == HotkeySpec::Kind::Invalid) {
    err << "unsupported global hotkey '" << text << "'; using the default double-Ctrl hotkey"
        << std::endl;
    spec = HotkeySpec::double_ctrl();
  }
  return backend.register_global_hotkey(text, spec);
}

HotkeyRegistration::HotkeyRegistration(HotkeyBackend& backend, std::string initial_text,
                                       std::ostream& err)
    : backend_(backend), current_(std::move(initial_text)), err_(err) {}

void HotkeyRegistration::start() { active_ = register_initial_hotkey(current_, backend_, err_); }

void HotkeyRegistration::change_text(const std::string& new_text) {
  const HotkeySpec spec = parse_hotkey(new_text);
  if (spec.kind == HotkeySpec::Kind::Invalid) {
    err_ << "could not update global hotkey to '" << new_text
         << "': unsupported key sequence; keeping '" << current_ << "'" << std::endl;
    return;
  }
  if (paused_) {
    text_while_paused_ = new_text;
    return;
  }
  if (active_) {
    backend_.unregister_hotkey();
    if (backend_.register_global_hotkey(new_text, spec)) {
      current_ = new_text;
      active_ = true;
      return;
    }
    active_ = register_initial_hotkey(current_, backend_, err_);
    if (!active_) {
      err_ << "could not restore previous global hotkey '" << current_
           << "'; hotkey registration is currently inactive" << std::endl;
    }
    return;
  }
  if (backend_.register_global_hotkey(new_text, spec)) {
    current_ = new_text;
    active_ = true;
  }
}

void HotkeyRegistration::set_paused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    // The double tap stays heard after an unregistration; only the unhook stops it.
    if (active_) backend_.unregister_hotkey();
    backend_.unhook_keyboard();
    active_ = false;
    return;
  }
  active_ = register_initial_hotkey(current_, backend_, err_);
  if (auto text = std::exchange(text_while_paused_, std::nullopt)) change_text(*text);
}

void HotkeyRegistration::finish() {
  if (active_) backend_.unregister_hotkey();
  backend_.unhook_keyboard();
  active_ = false;
}

}  // namespace vemra::platform
