#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "platform/windows/win_util_p.h"

namespace vemra {
namespace {

// The user's SID as text ("S-1-5-21-..."); empty when the token cannot be read.
std::wstring current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  windows::OwnedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace

void SingleInstance::release() {
  if (!held_) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  held_ = false;
}

Result<std::optional<SingleInstance>> acquire_single_instance() {
  // One name per user: a fixed global name would let one user's session block another's.
  const std::wstring sid = current_user_sid();
  if (sid.empty()) return windows::last_windows_error("Windows could not read the user of the single-instance mutex");
  const std::wstring name = L"Global\\Vemra.SingleInstance." + sid;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  if (mutex == nullptr) return Error("Windows could not create the single-instance mutex");
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::optional<SingleInstance>();
  }
  return std::optional<SingleInstance>(SingleInstance(reinterpret_cast<std::intptr_t>(mutex)));
}

}  // namespace vemra
