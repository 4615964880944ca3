#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/autostart.h"
#include "platform/desktop_shortcut.h"
#include "utils/atomic_write.h"

namespace vemra::platform {

namespace fs = std::filesystem;

namespace {

// 0 when the file is gone or was never there.
int remove_entry(const fs::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return 0;
  return errno;
}

// The single-file launcher that started this program when it is there, since the runtime folder
// it unpacked us into changes with every update; else this program itself.
Result<std::string> sign_in_program() {
  std::error_code ec;
  if (const char* launcher = std::getenv("VEMRA_PORTABLE_EXECUTABLE");
      launcher != nullptr && launcher[0] == '/' && fs::is_regular_file(launcher, ec)) {
    return std::string(launcher);
  }
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Error::from_errno(ec.value()).context("locate Vemra executable");
  return self.string();
}

}  // namespace

Status set_run_at_sign_in(bool enabled) {
  const auto folder = autostart_folder();
  if (!enabled) {
    if (!folder) return {};
    const int first = remove_entry(*folder / kAutostartEntryName);
    const int second = remove_entry(*folder / kLegacyAutostartEntryName);
    if (first != 0) return Error::from_errno("remove Vemra sign-in startup entry", first);
    if (second != 0) return Error::from_errno("remove legacy sign-in startup entry", second);
    return {};
  }
  VEMRA_TRY_ASSIGN(const auto self, sign_in_program());
  std::error_code ec;
  if (!fs::is_regular_file(self, ec)) return Error("Vemra executable does not exist: " + self);
  if (!folder) return Error::from_errno("create Vemra sign-in startup entry", ENOENT);
  VEMRA_TRY_ASSIGN(auto text, program_desktop_entry(self, "Start Vemra at sign-in", install_program_icon()));
  fs::create_directories(*folder, ec);
  if (ec) return Error::from_errno("create Vemra sign-in startup entry", ec.value());
  if (auto s = atomic_write_file(*folder / kAutostartEntryName, text); !s.ok()) {
    const int code = s.error().os_code() != 0 ? s.error().os_code() : EIO;
    return Error::from_errno("write Vemra sign-in startup entry", code);
  }
  remove_entry(*folder / kLegacyAutostartEntryName);
  return {};
}

}  // namespace vemra::platform
