#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/application_icon.h"
#include "platform/desktop_shortcut.h"
#include "platform/known_folders.h"
#include "utils/atomic_write.h"
#include "utils/error_stream.h"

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

bool holds_exactly(const fs::path& path, std::string_view bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  text.resize(bytes.size() + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<std::size_t>(in.gcount()) == bytes.size() && text.compare(0, bytes.size(), bytes) == 0;
}

Result<fs::path> write_program_icon() {
  const auto data_home = local_app_data_dir();
  if (!data_home) return Error("could not locate the user's data folder");
  const auto path = *data_home / "icons/hicolor/scalable/apps" / (std::string(kApplicationIconName) + ".svg");
  if (holds_exactly(path, kApplicationIconSvg)) return path;
  VEMRA_TRY(atomic_write_file(path, kApplicationIconSvg));
  // Icon themes are rescanned when their folder's time moves on.
  std::error_code ec;
  fs::last_write_time(*data_home / "icons/hicolor", fs::file_time_type::clock::now(), ec);
  return path;
}

}  // namespace

std::string install_program_icon() {
  auto path = write_program_icon();
  if (path.ok()) return path->string();
  write_error_line("could not install the Vemra icon: " + path.error().chain() + "\n");
  return std::string(kApplicationIconName);
}

Result<bool> create_desktop_shortcut(const fs::path& executable) {
  const auto desktop = desktop_folder();
  if (!desktop) return Error("could not locate the Desktop folder");
  std::error_code ec;
  fs::create_directories(*desktop, ec);
  if (ec) return Error::from_errno(ec.value()).context("could not create the Desktop folder");
  const auto target = strip_verbatim_prefix(executable.string());
  const auto form = shortcut_target_comparison_form(target);
  // Before the names are tried: a shortcut made earlier names the theme icon too.
  const std::string icon = install_program_icon();
  for (int n = 1; n <= kMaxDesktopShortcutNumber; ++n) {
    const auto candidate = desktop_shortcut_candidate(*desktop, form, n, read_desktop_shortcut_target);
    if (candidate.kind == ShortcutCandidateKind::Taken) continue;
    if (candidate.kind == ShortcutCandidateKind::SameTarget) return false;
    VEMRA_TRY_ASSIGN(auto text, program_desktop_entry(target, "Vemra desktop launcher", icon));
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
