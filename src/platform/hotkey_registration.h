// The hotkey thread's bookkeeping: which text is armed, and what happens when a new text
// arrives. The desktop side (grabs, key listening) sits behind HotkeyBackend.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hotkey.h"

namespace vemra::platform {

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Arms a DoubleCtrl or Combination spec; the text is only for messages, which the backend
  // writes itself. True when armed.
  virtual bool register_global_hotkey(std::string_view text, const HotkeySpec& spec) = 0;
  // Releases the registered combination, if any.
  virtual void unregister_hotkey() = 0;
  // Stops listening for the double tap.
  virtual void unhook_keyboard() = 0;
};

// Parses the text and arms it; an unsupported text falls back to the double tap of Ctrl.
bool register_initial_hotkey(std::string_view text, HotkeyBackend& backend, std::ostream& err);

class HotkeyRegistration {
 public:
  HotkeyRegistration(HotkeyBackend& backend, std::string initial_text, std::ostream& err);

  // Arms the initial text.
  void start();
  // A text sent after a configuration reload, changed or not: re-arms it when it parses. While
  // paused, a text that parses is kept and armed at the resume.
  void change_text(const std::string& new_text);
  // Paused, nothing is armed (a settings field records a hotkey, and the keys it records must
  // not also show the launcher); resumed, the current text is armed again, then the one that
  // came meanwhile.
  void set_paused(bool paused);
  // Disarms everything when the thread ends.
  void finish();

  bool active() const { return active_; }
  bool paused() const { return paused_; }
  const std::string& current_text() const { return current_; }

 private:
  HotkeyBackend& backend_;
  std::string current_;
  bool active_ = false;
  bool paused_ = false;
  std::optional<std::string> text_while_paused_;
  std::ostream& err_;
};

}  // namespace vemra::platform
