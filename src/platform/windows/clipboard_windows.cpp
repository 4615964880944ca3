#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clipboard.h"
#include "platform/win_util.h"

namespace vemra::platform {
namespace {

// Another program may hold the clipboard for a moment; it is tried again for about a second.
constexpr int kOpenAttempts = 50;
constexpr auto kOpenRetry = std::chrono::milliseconds(20);

Status put_unicode_text(const std::wstring& text) {
  bool opened = false;
  for (int i = 0; i < kOpenAttempts && !opened; ++i) {
    opened = OpenClipboard(nullptr) != FALSE;
    if (!opened) std::this_thread::sleep_for(kOpenRetry);
  }
  if (!opened) return windows::last_windows_error("could not open the clipboard");
  Status status;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) {
    status = windows::last_windows_error("could not allocate clipboard memory");
  } else if (void* p = GlobalLock(memory); p == nullptr) {
    status = windows::last_windows_error("could not allocate clipboard memory");
    GlobalFree(memory);
  } else {
    std::memcpy(p, text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!EmptyClipboard()) {
      status = windows::last_windows_error("could not empty the clipboard");
      GlobalFree(memory);
    } else if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
      status = windows::last_windows_error("could not set the clipboard text");
      GlobalFree(memory);  // still ours when the clipboard did not take it
    }
  }
  CloseClipboard();
  return status;
}

}  // namespace

// The clipboard of Win32 can be set from any thread, so no trip to the user-interface thread.
Status set_clipboard_text(std::string_view text) {
  return put_unicode_text(windows::wide_from_utf8(text)).context("write system clipboard");
}

}  // namespace vemra::platform
