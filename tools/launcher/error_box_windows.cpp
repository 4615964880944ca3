#include <windows.h>

#include "launcher/error_box.h"
#include "utils/native_path.h"

namespace vemra::launcher {

bool show_error_box(const std::string& message) {
  const std::wstring text = path_from_utf8(message).native();
  return MessageBoxW(nullptr, text.c_str(), L"Vemra", MB_OK | MB_ICONERROR) != 0;
}

}  // namespace vemra::launcher
