#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/desktop_shortcut.h"

namespace vemra::platform {

namespace fs = std::filesystem;

namespace {

// Creates the file only when nothing is at the path, never following a link, and removes it
// again when the write fails. Executable, so that desktops offer to run it.
Status write_new_file(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return Error::from_errno(errno);
  std::size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    return Error::from_errno(err);
  }
  // The mode given to open is narrowed by the umask; the owner keeps the execute bit.
  ::chmod(path.c_str(), 0755);
  return {};
}

}  // namespace

Result<bool> create_desktop_shortcut(const fs::path& executable) {
  const auto desktop = desktop_folder();
  if (!desktop) return Error("could not locate the Desktop folder");
  std::error_code ec;
  fs::create_directories(*desktop, ec);
  if (ec) return Error::from_errno(ec.value()).context("could not create the Desktop folder");
  const auto target = strip_verbatim_prefix(executable.string());
  const auto form = shortcut_target_comparison_form(target);
  for (int n = 1; n <= kMaxDesktopShortcutNumber; ++n) {
    const auto candidate = desktop_shortcut_candidate(*desktop, form, n, read_desktop_shortcut_target);
    if (candidate.kind == ShortcutCandidateKind::Taken) continue;
    if (candidate.kind == ShortcutCandidateKind::SameTarget) return false;
    VEMRA_TRY_ASSIGN(auto text, program_desktop_entry(target, "Vemra desktop launcher"));
    if (auto s = write_new_file(candidate.path, text); !s.ok()) {
      // Something appeared at the name meanwhile: try the next one.
      if (s.error().os_code() == EEXIST) continue;
      return std::move(s).error().context("could not save the Vemra desktop shortcut");
    }
    return true;
  }
  return Error("could not find an available Vemra shortcut name");
}

}  // namespace vemra::platform
