// The Win32 services that need a display (wine draws on X): the hotkey and the double tap of
// Ctrl fed by real input, the tray icon, windows of another process listed and switched to,
// placement, the native window background, the clipboard, shell icons and the start-up message box.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <sstream>
#include <vector>
#include <thread>

#include "platform/clipboard.h"
#include "platform/folder_picker.h"
#include "platform/message_box.h"
#include "platform/shell_icon.h"
#include "platform/shell_launch.h"
#include "platform/win_util.h"
#include "platform/windows/hotkey_windows_p.h"
#include "platform/windows/shell_icon_windows_p.h"
#include "platform/windows/tray_windows_p.h"
#include "platform/windows/win32_support.h"
#include "platform/windows/window_win32_p.h"
#include "platform/windows/windows_discovery_p.h"
#include "platform/windows/windows_platform.h"
#include "utils/native_path.h"

namespace vemra::platform::windows_desktop {
namespace {

using test::ChildProcess;
using test::wait_until;

class Win32Desktop : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0') << "needs a display: run under scripts/with-xvfb";
  }
};

// Waits for the next event on the receiver, up to the deadline.
std::optional<PlatformEvent> next_event(PlatformEventReceiver& events,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  auto got = events.recv_timeout(deadline);
  if (!got) return std::nullopt;
  return *got.item;
}

void send_key(WORD vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

void tap(WORD vk) {
  send_key(vk, true);
  send_key(vk, false);
}

// Runs a backend's registration on a thread of its own, as the hotkey thread would.
bool register_on_thread(std::string_view text, const HotkeySpec& spec, std::string& messages, bool keep,
                        HANDLE release) {
  bool ok = false;
  std::thread t([&] {
    std::ostringstream err;
    auto [sender, receiver] = make_channel<PlatformEvent>();
    Win32HotkeyBackend backend(sender, err);
    ok = backend.register_global_hotkey(text, spec);
    messages = err.str();
    if (keep) WaitForSingleObject(release, 30000);
    backend.unregister_hotkey();
  });
  if (keep) {
    // The caller releases through the event; the thread holds its registration till then.
    t.detach();
    return ok;
  }
  t.join();
  return ok;
}

TEST_F(Win32Desktop, CombinationTakenByAnotherProgramIsReportedWithItsCode) {
  const HotkeySpec spec = HotkeySpec::combination(kModControl | kModAlt, 0x76);  // F7
  std::atomic<int> state{0};
  windows::OwnedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    state = RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 0x76) ? 1 : 2;
    WaitForSingleObject(release.get(), 30000);
    UnregisterHotKey(nullptr, 1);
  });
  ASSERT_TRUE(wait_until([&] { return state != 0; }));
  ASSERT_EQ(state, 1);
  std::string messages;
  EXPECT_FALSE(register_on_thread("Ctrl+Alt+F7", spec, messages, false, nullptr));
  EXPECT_EQ(messages,
            "could not register global hotkey Ctrl+Alt+F7: already registered by another application "
            "(Windows error 1409)\n");
  SetEvent(release.get());
  holder.join();
  EXPECT_TRUE(register_on_thread("Ctrl+Alt+F7", spec, messages, false, nullptr)) << messages;
}

TEST_F(Win32Desktop, HotkeyThreadTogglesForTheCombinationAndTheDoubleTap) {
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto channels = start_hotkey_and_theme_threads(
      "Ctrl+Alt+F8", **threads, [](PlatformEventSender, PlatformStopShare) {}, run_hotkey_thread);
  // The thread registers at some point after it starts (a probe registration of our own could
  // take the combination from it): press until it answers.
  std::optional<PlatformEvent> pressed;
  for (int i = 0; i < 100 && !pressed; ++i) {
    send_key(VK_CONTROL, true);
    send_key(VK_MENU, true);
    tap(VK_F8);
    send_key(VK_MENU, false);
    send_key(VK_CONTROL, false);
    pressed = next_event(channels.events, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(pressed, PlatformEvent::Toggle);

  // The double tap, through the low-level hook the new text installs.
  ASSERT_TRUE(channels.hotkey_text_sender.send("Ctrl+Ctrl"));
  ASSERT_TRUE(wait_until([] {
    if (!RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, VK_F8)) return false;
    UnregisterHotKey(nullptr, 7);
    return true;
  }));
  // The hook may be installed a moment after the combination went; tap until it answers.
  std::optional<PlatformEvent> got;
  for (int i = 0; i < 100 && !got; ++i) {
    tap(VK_LCONTROL);
    tap(VK_LCONTROL);
    got = next_event(channels.events, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(got, PlatformEvent::Toggle);
  // Ctrl+C between the taps is no double tap.
  while (next_event(channels.events, std::chrono::milliseconds(300))) {
  }
  send_key(VK_LCONTROL, true);
  tap('C');
  send_key(VK_LCONTROL, false);
  tap('X');
  tap(VK_LCONTROL);
  EXPECT_EQ(next_event(channels.events, std::chrono::milliseconds(700)), std::nullopt);
  (*threads)->stop();
}

// The icon exists while the shell accepts a change of it.
bool tray_icon_exists(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_TIP;
  lstrcpynW(data.szTip, L"vemra", ARRAYSIZE(data.szTip));
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST_F(Win32Desktop, TrayIconSendsItsEventsAndGoesAfterExit) {
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto channels = start_tray_thread(TrayLabels{"Settings", "Exit"}, **threads, run_tray_thread);
  HWND window = nullptr;
  ASSERT_TRUE(wait_until([&] { return (window = FindWindowW(kTrayWindowClass, kTrayWindowClass)) != nullptr; }));
  ASSERT_TRUE(wait_until([&] { return tray_icon_exists(window); }));

  PostMessageW(window, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDOWN);
  PostMessageW(window, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP);
  EXPECT_EQ(next_event(channels.events), PlatformEvent::Toggle);
  PostMessageW(window, WM_COMMAND, kTraySettingsCommand, 0);
  EXPECT_EQ(next_event(channels.events), PlatformEvent::OpenSettings);
  PostMessageW(window, WM_COMMAND, kTrayExitCommand, 0);
  EXPECT_EQ(next_event(channels.events), PlatformEvent::Exit);
  // The thread ends by itself: the icon and its window go, and the channel disconnects.
  EXPECT_EQ(channels.events.recv_timeout(std::chrono::seconds(20)).status, RecvStatus::Disconnected);
  EXPECT_TRUE(wait_until([&] { return !IsWindow(window); }));
  EXPECT_FALSE(tray_icon_exists(window));
  (*threads)->stop();
}

TEST_F(Win32Desktop, TrayIconIsRemovedAtShutdown) {
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto channels = start_tray_thread(TrayLabels{"设置", "退出"}, **threads, run_tray_thread);
  HWND window = nullptr;
  ASSERT_TRUE(wait_until([&] { return (window = FindWindowW(kTrayWindowClass, kTrayWindowClass)) != nullptr; }));
  ASSERT_TRUE(wait_until([&] { return tray_icon_exists(window); }));
  (*threads)->stop();
  EXPECT_FALSE(tray_icon_exists(window));
  EXPECT_FALSE(IsWindow(window));
}

HWND find_listed(const std::string& title, DWORD pid) {
  for (const auto& e : list_open_windows_win32()) {
    if (e.title == title && e.process_id == pid) return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(e.window));
  }
  return nullptr;
}

TEST_F(Win32Desktop, OtherProgramsWindowsAreListedAndSwitchedTo) {
  ChildProcess first(L"window \"Vemra test window one\"");
  ChildProcess second(L"window \"Vemra test window two\"");
  ASSERT_TRUE(first.started() && second.started());
  HWND one = nullptr;
  HWND two = nullptr;
  ASSERT_TRUE(wait_until([&] {
    one = find_listed("Vemra test window one", first.process_id());
    two = find_listed("Vemra test window two", second.process_id());
    return one != nullptr && two != nullptr;
  }));
  for (const auto& e : list_open_windows_win32()) {
    EXPECT_NE(e.process_id, GetCurrentProcessId());
    EXPECT_FALSE(e.title.empty());
    if (e.process_id == first.process_id()) {
      EXPECT_EQ(e.exe_name, "vemra_win_helper.exe");
      EXPECT_EQ(e.exe_path, path_text(test::helper_program()));
    }
  }

  // A window of this program, titled and visible, is never listed.
  HWND own = CreateWindowExW(0, L"STATIC", L"Vemra own window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  for (const auto& e : list_open_windows_win32()) EXPECT_NE(e.title, "Vemra own window");
  DestroyWindow(own);

  auto switch_to = [](HWND window, DWORD pid) {
    ActivationRequest request;
    request.actions = {ActionSummary{ActionKind::ContextMenu, {}},
                       ActionSummary{ActionKind::SwitchWindow,
                                     WindowTarget{static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window)), pid}}};
    return activate_search_result(request, nullptr);
  };
  // Focus events of the X server may still be on their way from earlier activations and move
  // the foreground back once; a switch that succeeded is repeated until it stays.
  auto brought_to_front = [&](HWND window, DWORD pid) {
    return wait_until([&] {
      auto switched = switch_to(window, pid);
      EXPECT_TRUE(switched.ok()) << switched.error().message();
      return wait_until([&] { return GetForegroundWindow() == window; }, std::chrono::milliseconds(500));
    });
  };
  EXPECT_TRUE(brought_to_front(two, second.process_id()));
  ShowWindow(one, SW_MINIMIZE);
  ASSERT_TRUE(wait_until([&] { return IsIconic(one) != FALSE; }));
  EXPECT_TRUE(brought_to_front(one, first.process_id()));
  EXPECT_TRUE(wait_until([&] { return !IsIconic(one); }));

  auto changed = switch_to(one, second.process_id());
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().message(), kWindowTargetChanged);
  PostMessageW(one, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(), 0);
  auto gone = switch_to(one, first.process_id());
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message(), kWindowGone);
}

TEST_F(Win32Desktop, LauncherIsCentredOnTheWorkAreaAndBroughtToFront) {
  HWND window = CreateWindowExW(0, L"STATIC", L"Vemra launcher", WS_POPUP | WS_VISIBLE, 0, 0, 400, 120, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  WindowsPlatform platform;
  const UiWindow ui{window};
  platform.center_window_on_monitor(ui, 300.0f);
  const PixelRect area = monitor_work_area(window);
  RECT r{};
  GetWindowRect(window, &r);
  const double scale = GetDpiForWindow(window) / 96.0;
  const PixelPoint want = centered_position(area, 400, 300.0f, scale == 0 ? 1.0 : scale);
  EXPECT_EQ(r.left, want.x);
  EXPECT_EQ(r.top, want.y);
  platform.bring_window_to_front(ui);
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == window; }));
  platform.disable_window_transitions(ui);
  platform.disable_window_transitions(UiWindow{});  // no window: nothing
  DestroyWindow(window);
}

// A memory device context over a 32-bit bitmap, filled white.
class MemoryCanvas {
 public:
  MemoryCanvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~MemoryCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(Win32Desktop, SolidBackgroundFillsOnlyAValidRectangle) {
  struct Case {
    const char* name;
    bool with_dc;
    RECT rect;
    bool filled;
  } cases[] = {
      {"whole canvas", true, {0, 0, 16, 16}, true},
      {"no device context", false, {0, 0, 16, 16}, false},
      {"no width", true, {8, 0, 8, 16}, false},
      {"no height", true, {0, 8, 16, 8}, false},
      {"upside down", true, {0, 16, 16, 0}, false},
  };
  for (const auto& c : cases) {
    MemoryCanvas canvas(16, 16);
    EXPECT_EQ(fill_solid_background(c.with_dc ? canvas.dc() : nullptr, c.rect, RGB(10, 20, 30)), c.filled) << c.name;
    EXPECT_EQ(canvas.at(8, 8), c.filled ? RGB(10, 20, 30) : RGB(255, 255, 255)) << c.name;
  }
}

TEST_F(Win32Desktop, GrownClientAreaUncoversRowsThenColumns) {
  struct Case {
    LONG old_width, old_height;
    RECT client;
    std::vector<RECT> strips;
  } cases[] = {
      {720, 550, {0, 0, 720, 700}, {{0, 550, 720, 700}}},
      {720, 550, {0, 0, 900, 550}, {{720, 0, 900, 550}}},
      {720, 550, {0, 0, 900, 700}, {{0, 550, 900, 700}, {720, 0, 900, 550}}},
      {720, 550, {0, 0, 900, 400}, {{720, 0, 900, 400}}},
      {720, 550, {0, 0, 600, 400}, {}},
  };
  for (const auto& c : cases) {
    const auto got = uncovered_background_strips(c.old_width, c.old_height, c.client);
    ASSERT_EQ(got.size(), c.strips.size()) << c.client.right << "x" << c.client.bottom;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(EqualRect(&got[i], &c.strips[i])) << c.client.right << "x" << c.client.bottom << " strip " << i;
    }
  }
}

// What the toolkit's own procedure saw under the background subclass.
struct ToolkitProcLog {
  std::vector<UINT> messages;
  LRESULT erase_during_paint = 0;
  COLORREF canvas_after_paint_erase = 0;
  bool own_procedure_back_at_destroy = false;
  std::vector<COLORREF> grown_corner_at_size;  // the new bottom right pixel when WM_SIZE arrives
};
ToolkitProcLog g_toolkit_log;

LRESULT CALLBACK toolkit_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_toolkit_log.messages.push_back(message);
  if (message == WM_PAINT) {
    // The toolkit draws its frame; an erase asked for now must leave it alone.
    MemoryCanvas canvas(8, 8);
    g_toolkit_log.erase_during_paint = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    g_toolkit_log.canvas_after_paint_erase = canvas.at(4, 4);
    ValidateRect(window, nullptr);
    return 0;
  }
  if (message == WM_SIZE) {
    const HDC dc = GetDC(window);
    g_toolkit_log.grown_corner_at_size.push_back(GetPixel(dc, LOWORD(lparam) - 1, HIWORD(lparam) - 1));
    ReleaseDC(window, dc);
  }
  if (message == WM_NCDESTROY) {
    g_toolkit_log.own_procedure_back_at_destroy =
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &toolkit_proc;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool saw(UINT message) {
  const auto& m = g_toolkit_log.messages;
  return std::find(m.begin(), m.end(), message) != m.end();
}

TEST_F(Win32Desktop, WindowBackgroundSubclassPaintsInTheThemeColourAndLeavesWithTheWindow) {
  g_toolkit_log = {};
  WNDCLASSW cls{};
  cls.lpfnWndProc = toolkit_proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"VemraToolkitWindow";
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"toolkit", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                cls.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  WindowsPlatform platform;
  platform.apply_window_background(UiWindow{}, 0xFF0000, 0);  // no window: nothing

  // Alpha in the high byte is dropped: 0x00BBGGRR is the COLORREF.
  platform.apply_window_background(UiWindow{window}, 0xFF3366AAu, 0xFF101010u);
  void* state = GetPropW(window, kWindowBackgroundProperty);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), &window_background_subclass_proc);
  {
    MemoryCanvas canvas(8, 8);
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), 1);
    EXPECT_EQ(canvas.at(4, 4), RGB(0xAA, 0x66, 0x33));
  }
  EXPECT_FALSE(saw(WM_ERASEBKGND));  // answered by the subclass

  // A second call only changes the colour.
  platform.apply_window_background(UiWindow{window}, 0x00112233u, 0);
  EXPECT_EQ(GetPropW(window, kWindowBackgroundProperty), state);
  {
    MemoryCanvas canvas(8, 8);
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    EXPECT_EQ(canvas.at(4, 4), RGB(0x33, 0x22, 0x11));
  }

  SendMessageW(window, WM_PAINT, 0, 0);
  EXPECT_EQ(g_toolkit_log.erase_during_paint, 1);
  EXPECT_EQ(g_toolkit_log.canvas_after_paint_erase, RGB(255, 255, 255));
  {
    // Out of the paint again: erasing paints.
    MemoryCanvas canvas(8, 8);
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    EXPECT_EQ(canvas.at(4, 4), RGB(0x33, 0x22, 0x11));
  }

  // Shown, then grown: the uncovered corner has the colour before the toolkit hears of the size.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(saw(WM_WINDOWPOSCHANGED));
  g_toolkit_log.grown_corner_at_size.clear();
  // No redraw: no erase comes first to paint the strip for us.
  SetWindowPos(window, nullptr, 0, 0, 300, 180, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  ASSERT_FALSE(g_toolkit_log.grown_corner_at_size.empty());
  EXPECT_EQ(g_toolkit_log.grown_corner_at_size.back(), RGB(0x33, 0x22, 0x11));

  DestroyWindow(window);
  EXPECT_TRUE(saw(WM_NCDESTROY));
  EXPECT_TRUE(g_toolkit_log.own_procedure_back_at_destroy);
  UnregisterClassW(cls.lpszClassName, cls.hInstance);
}

TEST_F(Win32Desktop, ClipboardHoldsTheUnicodeText) {
  const std::string text = "Vemra ✓ 启动 \"quoted\"";
  auto set = set_clipboard_text(text);
  ASSERT_TRUE(set.ok()) << set.error().chain();
  ASSERT_TRUE(OpenClipboard(nullptr));
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::string got;
  if (data != nullptr) {
    got = windows::utf8_from_wide(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
  }
  CloseClipboard();
  EXPECT_EQ(got, text);
}

bool has_opaque_pixel(const RgbaImage& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 0) return true;
  }
  return false;
}

TEST_F(Win32Desktop, ShellIconsComeAsRgbaImages) {
  for (const char* path : {"C:\\does\\not\\exist\\notes.txt", "C:\\windows\\notepad.exe"}) {
    const bool by_type = std::string_view(path).ends_with(".txt");
    const auto image = load_shell_icon_rgba(path, by_type);
    ASSERT_TRUE(image.has_value()) << path;
    EXPECT_EQ(image->width, kShellIconSize);
    EXPECT_EQ(image->height, kShellIconSize);
    ASSERT_EQ(image->pixels.size(), std::size_t{kShellIconSize} * kShellIconSize * 4);
    EXPECT_TRUE(has_opaque_pixel(*image)) << path;
  }
}

TEST_F(Win32Desktop, IndexedIconsComeFromTheFilesIconResourcesByTheirIndex) {
  const std::string shell32 = "C:\\windows\\system32\\shell32.dll";
  const auto third = load_indexed_icon_rgba(shell32, 3);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->width, kShellIconSize);
  EXPECT_EQ(third->height, kShellIconSize);
  ASSERT_EQ(third->pixels.size(), std::size_t{kShellIconSize} * kShellIconSize * 4);
  EXPECT_TRUE(has_opaque_pixel(*third));
  // The index is passed on as it is: another index is another picture.
  const auto first = load_indexed_icon_rgba(shell32, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->pixels, third->pixels);
  struct Case {
    const char* what;
    std::string path;
    std::int32_t index;
  };
  const Case none[] = {
      {"index past the file's icons", shell32, 100000},
      {"file without icon resources", "C:\\windows\\win.ini", 0},
      {"missing file", "C:\\nowhere\\tools.dll", 0},
  };
  for (const Case& c : none) EXPECT_FALSE(load_indexed_icon_rgba(c.path, c.index).has_value()) << c.what;
}

TEST_F(Win32Desktop, OpenContainingFolderSaysWhichStepFailed) {
  const std::string unsupported = "the selected item has no supported filesystem location";
  struct Case {
    const char* what;
    std::filesystem::path target;
    std::string said;
  };
  const Case cases[] = {
      {"empty", L"", unsupported},
      {"relative", L"notes.txt", unsupported},
      {"rooted without a drive", L"\\notes.txt", unsupported},
      {"missing file", L"C:\\nowhere\\notes.txt", "could not resolve target: " + windows::hresult_text(0x80070002)},
  };
  for (const Case& c : cases) {
    const Status opened = open_containing_folder(c.target);
    ASSERT_FALSE(opened.ok()) << c.what;
    EXPECT_EQ(opened.error().chain(), c.said) << c.what;
  }
  // A network share is a filesystem location: the shell is asked (and finds no such host).
  for (const wchar_t* share : {L"\\\\nohost\\share\\x.txt", L"\\\\?\\UNC\\nohost\\share\\x.txt"}) {
    const Status opened = open_containing_folder(share);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().chain().starts_with("could not ")) << opened.error().chain();
    EXPECT_NE(opened.error().chain(), unsupported);
  }
}

// Visible folder windows of other processes (Explorer's, or wine's explorer).
std::vector<HWND> shell_folder_windows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[32] = {};
        DWORD process = 0;
        GetClassNameW(window, name, 32);
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId() && IsWindowVisible(window) &&
            (std::wstring_view(name) == L"CabinetWClass" || std::wstring_view(name) == L"ExplorerWClass")) {
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// An existing file gets past resolving to the shell's open step. What wine's shell answers there
// depends on whether its explorer has started: a folder window (closed here, or it would outlive
// the test and hold ctest's output open) or "class not registered"; the call has been seen to
// stall under wine, so it runs on a thread of its own and a stall skips rather than hangs.
TEST_F(Win32Desktop, OpenContainingFolderOfAnExistingFileReachesTheOpenStep) {
  const std::vector<HWND> before = shell_folder_windows();
  auto answer = std::make_shared<std::promise<Status>>();
  std::future<Status> opened = answer->get_future();
  std::thread asker([answer] { answer->set_value(open_containing_folder(L"C:\\windows\\win.ini")); });
  if (opened.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
    asker.detach();
    GTEST_SKIP() << "the shell did not answer within 90 s";
  }
  asker.join();
  const Status status = opened.get();
  if (!status.ok()) {
    // The step, and the code in the form it is looked up by.
    const std::string said = status.error().chain();
    EXPECT_TRUE(said.starts_with("could not open containing directory: ")) << said;
    EXPECT_NE(said.find("0x8"), std::string::npos) << said;
    return;
  }
  HWND folder = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (HWND window : shell_folder_windows()) {
      if (std::find(before.begin(), before.end(), window) == before.end()) folder = window;
    }
    return folder != nullptr;
  })) << "the shell said it opened the folder, but no folder window appeared";
  PostMessageW(folder, WM_CLOSE, 0, 0);
  EXPECT_TRUE(wait_until([&] { return !IsWindow(folder); }));
}

TEST(Win32Errors, HresultsShowTheirHexadecimalForm) {
  // With the system's text (file not found), the code stands beside it.
  const std::string missing = windows::hresult_text(static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(missing, windows::windows_error_text(0x80070002) + " (0x80070002)");
  EXPECT_FALSE(missing.starts_with("HRESULT")) << missing;
  // Without one, the code alone, in the form it is looked up by; a Win32 code stays decimal.
  EXPECT_EQ(windows::hresult_text(static_cast<HRESULT>(0x8FFF1234)), "HRESULT 0x8FFF1234");
  EXPECT_EQ(windows::windows_error_text(0x8FFF1234), "Windows error 0x8FFF1234");
  EXPECT_EQ(windows::windows_error_text(0x0000FFFF), "Windows error 65535");
  // Class not registered: a text on Windows, none under wine; the code is there either way.
  EXPECT_NE(windows::hresult_text(static_cast<HRESULT>(0x80040154)).find("0x80040154"), std::string::npos);
}

// "shell:pidl64:" and the ID list of what the name parses to (a file need not exist).
std::string pidl_target(const wchar_t* name, bool simple) {
  PIDLIST_ABSOLUTE list = simple ? SHSimpleIDListFromPath(name) : nullptr;
  if (!simple) SHParseDisplayName(name, nullptr, &list, 0, nullptr);
  if (list == nullptr) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(list);
  std::string target = shell_id_list_target(std::vector<std::uint8_t>(bytes, bytes + ILGetSize(list)));
  CoTaskMemFree(list);
  return target;
}

// Wine's image factory draws every item as a 1 x 1 bitmap, so the icon behind it is asked for
// directly here.
TEST_F(Win32Desktop, NamespaceItemsWithoutAFactoryImageGetTheirFileInformationIcon) {
  windows::ComApartment com;
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"file that does not exist, by ID list", pidl_target(L"C:\\nowhere\\notes.txt", true)},
      {"folder, by ID list", pidl_target(L"C:\\windows", false)},
      {"Computer folder, by name", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(is_shell_namespace_target(c.path)) << c.name;
    const auto image = namespace_item_file_icon(c.path);
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->width, kShellIconSize) << c.name;
    EXPECT_EQ(image->height, kShellIconSize) << c.name;
    EXPECT_TRUE(has_opaque_pixel(*image)) << c.name;
    EXPECT_TRUE(load_shell_icon_rgba(c.path, false).has_value()) << c.name;
  }
}

TEST_F(Win32Desktop, StartupErrorBoxShowsCaptionAndTextUntilClosed) {
  const std::wstring caption = windows::wide_from_utf8(kStartupErrorCaption);
  std::atomic<bool> seen{false};
  std::thread closer([&] {
    HWND box = nullptr;
    if (!wait_until([&] { return (box = FindWindowW(nullptr, caption.c_str())) != nullptr; })) return;
    wchar_t text[256] = {};
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) -> BOOL {
          wchar_t t[256] = {};
          GetWindowTextW(child, t, 256);
          if (std::wstring_view(t) == L"could not start: reason") *reinterpret_cast<bool*>(out) = true;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(text));
    seen = text[0] != 0;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  show_startup_error("could not start: reason");
  closer.join();
  EXPECT_TRUE(seen);
}

// A dialog box of this process, when one is shown.
HWND own_dialog() {
  struct Search { HWND found = nullptr; } search;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (pid == GetCurrentProcessId() && std::wstring_view(cls) == L"#32770" && IsWindowVisible(window)) {
          reinterpret_cast<Search*>(out)->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(Win32Desktop, CancelledFolderPickerGivesNothing) {
  std::thread closer([] {
    HWND dialog = nullptr;
    if (wait_until([&] { return (dialog = own_dialog()) != nullptr; })) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  auto picked = pick_folder(std::nullopt);
  closer.join();
  ASSERT_TRUE(picked.ok()) << picked.error().chain();
  EXPECT_EQ(*picked, std::nullopt);
}

}  // namespace
}  // namespace vemra::platform::windows_desktop
