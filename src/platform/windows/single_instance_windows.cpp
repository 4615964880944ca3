#include <windows.h>

#include "platform/single_instance.h"

namespace vemra {

void SingleInstance::release() {
  if (!held_) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  held_ = false;
}

Result<std::optional<SingleInstance>> acquire_single_instance() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Global\\Vemra.SingleInstance");
  if (mutex == nullptr) return Error("Windows could not create the single-instance mutex");
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::optional<SingleInstance>();
  }
  return std::optional<SingleInstance>(SingleInstance(reinterpret_cast<std::intptr_t>(mutex)));
}

}  // namespace vemra
