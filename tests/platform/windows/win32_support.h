// What the Win32 tests share: the helper program beside them, child processes, and waiting for
// a state with a deadline.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vemra::test {

// The helper program sits in the test program's own folder.
inline std::filesystem::path helper_program() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / L"vemra_win_helper.exe";
}

// Polls until `ready` holds; false when the deadline passes first.
inline bool wait_until(const std::function<bool()>& ready,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A child process, ended (if still running) and closed when it goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::wstring& arguments) {
    std::wstring line = L"\"" + helper_program().native() + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_)) {
      CloseHandle(info_.hThread);
      started_ = true;
    }
  }
  ~ChildProcess() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info_.hProcess, 9);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hProcess);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  DWORD process_id() const { return info_.dwProcessId; }
  // The exit code, or -1 when it did not end within the deadline.
  long wait(DWORD deadline_ms = 30000) {
    if (!started_ || WaitForSingleObject(info_.hProcess, deadline_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

}  // namespace vemra::test
