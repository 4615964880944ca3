// The "everything" back end on Windows: Everything's window-message interface. Every query and
// every availability test opens its own client (the service's window and a hidden reply window
// on the calling thread) and closes it again; the reply is awaited by pumping the thread's
// messages in slices of at most 10 ms, asking the cancellation check between them.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include "providers/dynamic/everything_ipc.h"
#include "providers/dynamic/everything_query.h"
#include "utils/native_path.h"
#include "utils/text.h"

namespace vemra::file_search {

namespace {

constexpr wchar_t kReplyWindowClass[] = L"VemraEverythingReply";
constexpr DWORD kWaitSliceMs = 10;

std::atomic<std::uint32_t> g_next_reply_id{1};

Error last_error(std::string_view what) {
  const auto code = static_cast<int>(GetLastError());
  return Error(std::string(what) + ": " + std::system_category().message(code) + " (os error " +
               std::to_string(code) + ")");
}

// What the reply window hands to the waiting query.
struct ReplyState {
  std::uint32_t reply_id = 0;
  bool answered = false;
  bool closed = false;
  std::vector<std::uint8_t> list;
};

LRESULT CALLBACK reply_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<ReplyState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && state != nullptr) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data == nullptr || data->dwData != state->reply_id || state->answered) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
    state->list.assign(bytes, bytes + (bytes != nullptr ? data->cbData : 0));
    state->answered = true;
    return TRUE;
  }
  if (message == WM_DESTROY && state != nullptr) state->closed = true;
  return DefWindowProcW(window, message, wparam, lparam);
}

bool register_reply_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = reply_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kReplyWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

HWND find_everything_window() {
  for (std::u16string_view name : {kEverythingWindowClass, kEverythingInstanceWindowClass}) {
    const std::wstring class_name(name.begin(), name.end());
    if (HWND window = FindWindowW(class_name.c_str(), nullptr)) return window;
  }
  return nullptr;
}

// One client: the service's window and this thread's reply window, closed when it goes.
class EverythingClient {
 public:
  EverythingClient() = default;
  ~EverythingClient() {
    if (reply_ != nullptr && IsWindow(reply_)) DestroyWindow(reply_);
  }
  EverythingClient(const EverythingClient&) = delete;
  EverythingClient& operator=(const EverythingClient&) = delete;

  Status open() {
    everything_ = find_everything_window();
    if (everything_ == nullptr) return Error("Everything's window was not found");
    if (!register_reply_class()) return last_error("register the reply window class");
    reply_ = CreateWindowExW(0, kReplyWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (reply_ == nullptr) return last_error("create the reply window");
    state_.reply_id = g_next_reply_id.fetch_add(1);
    SetWindowLongPtrW(reply_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state_));
    return ok_status();
  }

  Status send(std::string_view text, std::uint64_t offset, std::uint64_t count) {
    const auto reply_window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(reply_));
    const std::vector<std::uint8_t> bytes =
        encode_everything_query(everything_query_for(text, offset, count, reply_window, state_.reply_id));
    COPYDATASTRUCT data{};
    data.dwData = kEverythingQuery2CopyData;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<std::uint8_t*>(bytes.data());
    DWORD_PTR accepted = 0;
    // Not SMTO_BLOCK: the service may answer while this send is still waiting.
    if (SendMessageTimeoutW(everything_, WM_COPYDATA, reinterpret_cast<WPARAM>(reply_),
                            reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                            static_cast<UINT>(kEverythingReplyDeadline.count()), &accepted) == 0) {
      return last_error("send the query");
    }
    if (accepted == FALSE) return Error("Everything refused the query");
    return ok_status();
  }

  // Dispatches what is there for this thread, waiting at most `wait_ms` for something to come.
  void pump(DWORD wait_ms) {
    if (!state_.answered && !state_.closed) {
      MsgWaitForMultipleObjectsEx(0, nullptr, wait_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  const ReplyState& state() const { return state_; }

 private:
  HWND everything_ = nullptr;
  HWND reply_ = nullptr;
  ReplyState state_;
};

bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}


}  // namespace

std::optional<std::string> locate_everything() {
  namespace fs = std::filesystem;
  const fs::path program = L"Everything.exe";
  for (const fs::path& folder : search_path_folders()) {
    if (is_existing_file(folder / program)) return path_text(folder / program);
  }
  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
    const auto value = env_text(variable);
    if (!value || value->empty()) continue;
    const fs::path root = path_from_utf8(*value);
    if (is_existing_file(root / L"Everything" / program)) return path_text(root / L"Everything" / program);
    std::error_code ec;
    for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = path_text(it->path().filename());
      if (!ascii_lower(name).starts_with("everything")) continue;
      if (is_existing_file(it->path() / program)) return path_text(it->path() / program);
    }
  }
  return std::nullopt;
}

bool everything_available() {
  EverythingClient client;
  return client.open().ok();
}

Result<std::vector<FileSearchEntry>> query_everything(std::string_view query, std::uint64_t offset,
                                                      std::uint64_t count, const FileSearchCancelCheck& cancel) {
  if (cancel) {
    if (auto stop = cancel()) return file_search_stopped(*stop);
  }
  if (count == 0 || is_blank(query)) return std::vector<FileSearchEntry>{};
  EverythingClient client;
  if (auto opened = client.open(); !opened.ok()) {
    return Error("Everything IPC is unavailable", std::move(opened).error());
  }
  if (auto sent = client.send(query, offset, count); !sent.ok()) {
    return Error("Everything IPC query failed", std::move(sent).error());
  }
  const auto deadline = std::chrono::steady_clock::now() + kEverythingReplyDeadline;
  while (true) {
    if (cancel) {
      if (auto stop = cancel()) return file_search_stopped(*stop);
    }
    if (client.state().answered) break;
    if (client.state().closed) return Error("Everything IPC query was cancelled");
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Error("Everything IPC query timed out");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    client.pump(static_cast<DWORD>(std::clamp<long long>(left, 1, kWaitSliceMs)));
  }
  auto entries = decode_everything_list(client.state().list);
  if (!entries.ok()) return Error("Everything IPC query failed", std::move(entries).error());
  return entries;
}

std::optional<std::string> everything_executable_path() {
  static std::once_flag once;
  static std::optional<std::string> located;
  std::call_once(once, [] { located = locate_everything(); });
  return located;
}

}  // namespace vemra::file_search
