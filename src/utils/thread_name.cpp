#include "utils/thread_name.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vemra {

std::string kernel_thread_name(std::string_view name) {
  constexpr std::size_t kMax = 15;
  if (name.size() <= kMax) return std::string(name);
  std::size_t cut = kMax;
  // Step back over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
#if defined(_WIN32)
  // Thread descriptions hold any length; the kernel limit of Linux does not apply.
  std::wstring wide(name.begin(), name.end());
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(GetCurrentThread(), wide.c_str());
#else
  pthread_setname_np(pthread_self(), kernel_thread_name(name).c_str());
#endif
}

void set_thread_name(std::thread& thread, std::string_view name) {
#if defined(_WIN32)
  (void)thread;
  (void)name;  // the thread's own naming is the one that counts there
#else
  pthread_setname_np(thread.native_handle(), kernel_thread_name(name).c_str());
#endif
}

std::string current_thread_name() {
#if defined(_WIN32)
  return {};
#else
  char buf[64] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
#endif
}

}  // namespace vemra
