#include "launcher/error_box.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// The error box built as a module of its own and carried inside the launcher (generated at
// build time), so that the launcher stays one file.
extern const unsigned char kErrorBoxModule[];
extern const std::size_t kErrorBoxModuleSize;

namespace vemra::launcher {

bool show_error_box(const std::string& message) {
  // An in-memory file: nothing is written to disk, which may be what failed.
  const int fd = ::memfd_create("vemra-error-box", MFD_CLOEXEC);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < kErrorBoxModuleSize) {
    const ssize_t n = ::write(fd, kErrorBoxModule + written, kErrorBoxModuleSize - written);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  void* module = ::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (module == nullptr) return false;
  auto* show = reinterpret_cast<void (*)(const char*)>(::dlsym(module, "vemra_show_error_box"));
  if (show != nullptr) show(message.c_str());
  // The module stays loaded: the widgets toolkit does not expect to be unloaded.
  return show != nullptr;
}

}  // namespace vemra::launcher
