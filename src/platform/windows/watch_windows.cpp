#include "platform/windows/watch_windows_p.h"
#include "platform/windows/package_catalog_windows_p.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <mutex>
#include <optional>
#include <ostream>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace vemra::platform {

// A change of a name, a folder name or a write time anywhere below the folder sends `kind`, one
// code per notification; a folder that cannot be watched ends the watcher silently.
void watch_folder_tree(SourceKindSender send, std::filesystem::path folder, std::uint8_t kind, PlatformStopShare stop) {
  constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
  const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), TRUE, kFilter);
  if (change == nullptr || change == INVALID_HANDLE_VALUE) return;
  while (!stop->stopped()) {
    const HANDLE handles[2] = {change, stop->stop_event.native_handle()};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 || stop->stopped()) break;
    if (!send(kind)) break;
    if (!FindNextChangeNotification(change)) break;
  }
  FindCloseChangeNotification(change);
}

void watch_apps_folder(SourceKindSender send, PlatformStopShare stop) {
  windows_desktop::watch_apps_folder(std::move(send), std::move(stop), std::cerr);
}

void watch_package_catalog(SourceKindSender send, PlatformStopShare stop) {
  windows_desktop::watch_package_catalog(std::move(send), std::move(stop),
                                         windows_desktop::open_current_user_package_catalog, std::cerr);
}

namespace windows_desktop {
namespace {

constexpr UINT kAppsFolderMessage = 0x8271;
constexpr const wchar_t* kAppsFolderWindowClass = L"VemraAppsFolderChangeWatcher";

// What the watcher window's procedure sends through: Windows calls it without our arguments.
std::mutex g_apps_folder_mutex;
std::optional<SourceKindSender> g_apps_folder_sender;

LRESULT CALLBACK apps_folder_notify_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kAppsFolderMessage) return DefWindowProcW(window, message, wparam, lparam);
  PIDLIST_ABSOLUTE* items = nullptr;
  LONG event = 0;
  const HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wparam), static_cast<DWORD>(lparam), &items, &event);
  if (lock != nullptr) SHChangeNotification_Unlock(lock);
  std::lock_guard guard(g_apps_folder_mutex);
  if (g_apps_folder_sender) (*g_apps_folder_sender)(kWatchAppsFolder);  // failed sends are ignored
  return 0;
}

}  // namespace

void watch_apps_folder(SourceKindSender send, PlatformStopShare stop, std::ostream& err) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    err << "[provider] AppsFolder Shell listener skipped: COM initialization failed" << std::endl;
    return;
  }
  {
    std::lock_guard guard(g_apps_folder_mutex);
    g_apps_folder_sender = std::move(send);
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND window = nullptr;
  PIDLIST_ABSOLUTE folder = nullptr;
  ULONG registration = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = apps_folder_notify_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kAppsFolderWindowClass;
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    err << "[provider] AppsFolder Shell listener window registration failed" << std::endl;
  } else if ((window = CreateWindowExW(0, kAppsFolderWindowClass, kAppsFolderWindowClass, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, instance, nullptr)) == nullptr) {
    err << "[provider] AppsFolder Shell listener window creation failed" << std::endl;
  } else if (FAILED(SHParseDisplayName(L"shell:AppsFolder", nullptr, &folder, 0, nullptr)) || folder == nullptr) {
    err << "[provider] AppsFolder Shell listener could not resolve namespace" << std::endl;
  } else {
    SHChangeNotifyEntry entry{folder, TRUE};
    registration = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery, 0x0802301F,
                                          kAppsFolderMessage, 1, &entry);
    if (registration == 0) err << "[provider] AppsFolder Shell listener registration failed" << std::endl;
  }
  const HANDLE stop_handle = stop->stop_event.native_handle();
  while (registration != 0 && !stop->stopped()) {
    const DWORD r = MsgWaitForMultipleObjectsEx(1, &stop_handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r != WAIT_OBJECT_0 + 1 || stop->stopped()) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (registration != 0) SHChangeNotifyDeregister(registration);
  CoTaskMemFree(folder);
  if (window != nullptr) DestroyWindow(window);
  {
    std::lock_guard guard(g_apps_folder_mutex);
    g_apps_folder_sender.reset();
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace windows_desktop

namespace {

constexpr DWORD kTreeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

class ChangeHandles {
 public:
  ~ChangeHandles() { close(); }
  void open(const std::vector<std::filesystem::path>& folders) {
    close();
    for (const auto& folder : folders) {
      const HANDLE h = FindFirstChangeNotificationW(folder.c_str(), TRUE, kTreeFilter);
      if (h != nullptr && h != INVALID_HANDLE_VALUE) handles_.push_back(h);  // folders that fail are skipped
    }
  }
  void close() {
    for (HANDLE h : handles_) FindCloseChangeNotification(h);
    handles_.clear();
  }
  std::vector<HANDLE>& handles() { return handles_; }

 private:
  std::vector<HANDLE> handles_;
};

}  // namespace

void watch_custom_directories(SourceKindSender send, FolderListReader read_folders, FolderFingerprint fingerprint,
                              PlatformStopShare stop) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  constexpr auto kQuiet = milliseconds(250);
  constexpr auto kMaxDelay = std::chrono::seconds(2);
  constexpr auto kFingerprintEvery = std::chrono::seconds(600);
  ChangeHandles watches;
  std::optional<std::vector<std::filesystem::path>> watched;
  std::optional<std::uint64_t> last_fingerprint;
  auto fingerprint_time = Clock::now();
  std::optional<Clock::time_point> pending;
  Clock::time_point last_change{};
  const HANDLE stop_handle = stop->stop_event.native_handle();
  while (!stop->stopped()) {
    auto folders = read_folders();
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    if (!watched || folders != *watched) {
      watches.open(folders);
      watched = folders;
      last_fingerprint = fingerprint(folders);
      fingerprint_time = Clock::now();
      pending.reset();
    }
    if (Clock::now() - fingerprint_time >= kFingerprintEvery) {
      const auto now_print = fingerprint(*watched);
      if (last_fingerprint && now_print != last_fingerprint) {
        if (!send(kWatchCustomDirectories)) return;
        watches.open(*watched);
      }
      last_fingerprint = now_print;
      fingerprint_time = Clock::now();
    }
    bool changed = false;
    bool reopen = false;
    auto& handles = watches.handles();
    const DWORD timeout = pending ? 50 : 1000;
    auto take = [&](DWORD index) {
      changed = true;
      if (!FindNextChangeNotification(handles[index])) reopen = true;
    };
    if (handles.empty()) {
      WaitForSingleObject(stop_handle, timeout);
    } else if (handles.size() <= MAXIMUM_WAIT_OBJECTS) {
      const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
      if (r < WAIT_OBJECT_0 + handles.size()) {
        take(r - WAIT_OBJECT_0);
      } else if (r == WAIT_FAILED) {
        reopen = true;
      }
    } else {
      for (std::size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const auto count = static_cast<DWORD>(std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - first));
        const DWORD r = WaitForMultipleObjects(count, handles.data() + first, FALSE, 0);
        if (r < WAIT_OBJECT_0 + count) {
          take(static_cast<DWORD>(first + (r - WAIT_OBJECT_0)));
        } else if (r == WAIT_FAILED) {
          reopen = true;
        }
      }
      WaitForSingleObject(stop_handle, pending ? 50 : 250);
    }
    if (reopen) watches.open(*watched);
    if (stop->stopped()) break;
    const auto now = Clock::now();
    if (changed) {
      last_change = now;
      if (!pending) pending = now;
    }
    if (pending && (now - last_change >= kQuiet || now - *pending >= kMaxDelay)) {
      if (!send(kWatchCustomDirectories)) return;
      pending.reset();
    }
  }
}

}  // namespace vemra::platform
