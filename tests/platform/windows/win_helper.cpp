// A small program that the Win32 tests start as another process:
//   mutex             exit 0 when it got the single-instance guard, 3 when it is taken, 1 on error
//   record FILE ...   writes its command line and working folder to FILE, exits 0
//   window TITLE      shows a top-level window with the title until it is closed
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/single_instance.h"

namespace {

int record(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  std::wstring text = GetCommandLineW();
  text += L"\n";
  text += folder;
  text += L"\n";
  // Written beside, then renamed: the test sees the whole file or none.
  const std::wstring part = std::wstring(argv[2]) + L".part";
  FILE* f = _wfopen(part.c_str(), L"wb");
  if (f == nullptr) return 1;
  std::fwrite(text.data(), sizeof(wchar_t), text.size(), f);
  std::fclose(f);
  return MoveFileExW(part.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int show_window(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VemraTestHelperWindow";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, argv[2], WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"mutex") {
    auto guard = vemra::acquire_single_instance();
    return !guard.ok() ? 1 : guard.value().has_value() ? 0 : 3;
  }
  if (mode == L"record") return record(argc, argv);
  if (mode == L"window") return show_window(argc, argv);
  return 2;
}
