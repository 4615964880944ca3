#include <atomic>
#include <memory>
#include <mutex>

#include "platform/stop_requests.h"
#include "platform/win_util.h"
#include "platform/windows/stop_requests_windows_p.h"
#include "utils/thread_name.h"

namespace vemra::platform {
namespace {

// What the console handler and the session window share with the watch; kept alive by whoever
// still uses it, so a handler that runs while the watch goes finds it whole.
struct StopState {
  StopState(std::function<void()> stop, std::chrono::milliseconds limit)
      : on_stop(std::move(stop)), limit(limit), deadline(limit) {}

  const std::function<void()> on_stop;
  const std::chrono::milliseconds limit;
  StopDeadline deadline;
  windows::OwnedHandle finished{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

  void request() {
    deadline.arm();
    on_stop();
  }
  // The system ends the process once the handler returns: hold it until the run has ended, at
  // most for the stop deadline.
  void wait_until_finished() const {
    WaitForSingleObject(finished.get(), static_cast<DWORD>(limit.count()));
  }
};

std::mutex g_state_mutex;
std::shared_ptr<StopState> g_state;

std::shared_ptr<StopState> current_state() {
  std::lock_guard lock(g_state_mutex);
  return g_state;
}

LRESULT CALLBACK session_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam != FALSE) {
        if (auto state = current_state()) {
          state->request();
          state->wait_until_finished();
        }
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

class WindowsStopWatch final : public StopRequestWatch {
 public:
  explicit WindowsStopWatch(std::shared_ptr<StopState> state) : state_(std::move(state)) {
    thread_ = std::thread([this] { run_session_window(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return window_ready_; });
  }
  ~WindowsStopWatch() override {
    SetEvent(state_->finished.get());
    SetConsoleCtrlHandler(windows_desktop::console_stop_handler, FALSE);
    {
      std::lock_guard lock(g_state_mutex);
      g_state.reset();
    }
    if (thread_id_ != 0) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  void arm_deadline() override { state_->deadline.arm(); }

 private:
  // A top-level window, hidden: message-only windows do not hear the session end.
  void run_session_window() {
    set_current_thread_name("vemra-session");
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = session_window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = windows_desktop::kSessionWindowClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, windows_desktop::kSessionWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the id is shown
    {
      std::lock_guard lock(mutex_);
      thread_id_ = GetCurrentThreadId();
      window_ready_ = true;
    }
    ready_.notify_all();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (window != nullptr) DestroyWindow(window);
    UnregisterClassW(windows_desktop::kSessionWindowClass, instance);
  }

  std::shared_ptr<StopState> state_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool window_ready_ = false;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

}  // namespace

namespace windows_desktop {

BOOL WINAPI console_stop_handler(DWORD event) {
  auto state = current_state();
  if (!state) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      state->request();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      state->request();
      state->wait_until_finished();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace windows_desktop

Result<std::unique_ptr<StopRequestWatch>> StopRequestWatch::start(std::function<void()> on_stop,
                                                                  std::chrono::milliseconds limit) {
  auto state = std::make_shared<StopState>(std::move(on_stop), limit);
  if (!state->finished.valid()) return windows::last_windows_error("watch stop requests");
  {
    std::lock_guard lock(g_state_mutex);
    if (g_state) return Error("a stop-request watch runs already");
    g_state = state;
  }
  if (!SetConsoleCtrlHandler(windows_desktop::console_stop_handler, TRUE)) {
    Error e = windows::last_windows_error("watch stop requests");
    std::lock_guard lock(g_state_mutex);
    g_state.reset();
    return e;
  }
  return std::unique_ptr<StopRequestWatch>(new WindowsStopWatch(std::move(state)));
}

}  // namespace vemra::platform
