#include <windows.h>

#include <iostream>

#include "platform/message_box.h"
#include "platform/win_util.h"

namespace vemra::platform {

void show_startup_error(std::string_view text) {
  const std::wstring caption = windows::wide_from_utf8(kStartupErrorCaption);
  const std::wstring body = windows::wide_from_utf8(text);
  if (MessageBoxW(nullptr, body.c_str(), caption.c_str(), MB_ICONERROR | MB_SETFOREGROUND) == 0) {
    // No desktop to show it on: the error stream still gets it.
    std::cerr << kStartupErrorCaption << ": " << text << std::endl;
  }
}

}  // namespace vemra::platform
