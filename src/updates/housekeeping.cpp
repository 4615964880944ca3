#include "platform/known_folders.h"
#include "updates/housekeeping_p.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "updates/process.h"
#include "utils/bounded_read.h"
#include "utils/native_path.h"

namespace vemra::startup {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMarkerLimit = 4096;

std::optional<std::string> read_marker(const fs::path& path) {
  auto bytes = read_file_limited(path, kMarkerLimit);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes).value();
}

Error io_error(const std::error_code& ec) { return Error::from_errno(ec.value()); }

// A symbolic link, or on Windows any reparse point that stands for another name (junctions too).
bool is_link(const fs::path& path, const fs::file_status& st) {
#if defined(_WIN32)
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return fs::is_symlink(st);
  FindClose(h);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0);
#else
  (void)path;
  return fs::is_symlink(st);
#endif
}

}  // namespace

Status sync_bundled_plugins(const fs::path& folder) {
  const auto bundled = env_path("VEMRA_BUNDLED_PLUGIN_DIR");
  if (!bundled) return {};
  const fs::path source = *bundled;
  std::error_code ec;
  if (!fs::is_directory(source, ec) || !fs::is_regular_file(source / kBundleMarker, ec)) return {};
  const fs::path target = folder / "plugins";
  const auto ours = read_marker(source / kBundleMarker);
  const auto theirs = read_marker(target / kBundleMarker);
  if (ours == theirs) return {};
  return copy_plugin_tree(source, target).context("synchronize bundled plugins");
}

Status copy_plugin_tree(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return io_error(ec).context("create plugin directory");
  fs::directory_iterator it(source, ec);
  if (ec) return io_error(ec).context("read bundled plugin directory");
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(ec).context("read plugin entry");
    const fs::directory_entry& entry = *it;
    const fs::file_status st = entry.symlink_status(ec);
    if (ec) return io_error(ec).context("read plugin entry");
    // A link could lead the copy anywhere on the disk, so it stays behind.
    if (is_link(entry.path(), st)) continue;
    const fs::path to = target / entry.path().filename();
    if (fs::is_directory(st)) {
      VEMRA_TRY(copy_plugin_tree(entry.path(), to));
    } else if (fs::is_regular_file(st)) {
      VEMRA_TRY(updates::copy_file_replacing(entry.path(), to).context("copy plugin file"));
    }
  }
  if (ec) return io_error(ec).context("read plugin entry");
  return {};
}

Status migrate_portable_data(const fs::path& portable_folder) {
  const fs::path data = portable_folder / "data";
  std::error_code ec;
  if (auto roaming = platform::roaming_app_data_dir()) {
    for (const char* name : {"config.json", "history.json"}) {
      const fs::path target = data / name;
      if (fs::exists(fs::symlink_status(target, ec))) continue;
      for (const char* product : {"vemra", "zarvo"}) {
        const fs::path candidate = *roaming / product / name;
        if (!fs::is_regular_file(candidate, ec)) continue;
        fs::copy_file(candidate, target, fs::copy_options::none, ec);
        if (ec) return io_error(ec).context("migrate " + path_text(candidate));
        break;
      }
    }
  }
  if (auto local = platform::local_app_data_dir()) {
    if (const fs::path plugins = *local / "Vemra/plugins"; fs::is_directory(plugins, ec)) {
      VEMRA_TRY(copy_plugin_tree(plugins, data / "plugins").context("migrate user plugins"));
    }
    for (const char* product : {"Vemra", "Zarvo"}) {
      const fs::path storage = *local / product / "plugin-data";
      if (!fs::is_directory(storage, ec)) continue;
      VEMRA_TRY(copy_plugin_tree(storage, data / "plugin-data").context("migrate plugin storage"));
      break;
    }
  }
  return {};
}

void offer_desktop_shortcut(const fs::path& executable, const fs::path& folder, const StartupHost& host) {
  const fs::path marker = folder / kShortcutChoiceMarker;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(marker, ec))) return;
  const std::optional<bool> yes = host.ask_yes_no("要在桌面创建 Vemra 快捷方式吗？");
  // Nobody could be asked (no display): ask again on a start where someone can answer.
  if (!yes) return;
  if (*yes) {
    auto created = host.create_desktop_shortcut(executable);
    if (!created.ok()) {
      const std::string chain = created.error().chain();
      host.show_message("无法创建 Vemra 桌面快捷方式：" + chain, InfoIcon::Error);
      host.write_error("could not create Vemra desktop shortcut: " + chain + "\n");
    } else if (*created) {
      host.show_message("Vemra 桌面快捷方式已创建。", InfoIcon::Information);
    } else {
      host.show_message("Vemra 桌面快捷方式已经存在。", InfoIcon::Information);
    }
  }
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << "choice recorded\n";
  out.close();
  if (!out) {
    const int code = errno != 0 ? errno : EIO;
    host.write_error("could not record desktop shortcut choice: " + Error::from_errno(code).message() + "\n");
  }
}

}  // namespace vemra::startup
