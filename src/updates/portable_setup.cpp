/*
 * Turns the folder the user picks into a portable installation and starts the program from it. The
 * pick leads to one of three ways: the launch folder is marked in place, a finished portable
 * folder is simply started, or a new copy is built. The new copy gets its portable marker after
 * program, plugins and data, and only then does the launch folder record where it lies.
 */
#include "updates/portable_setup_p.h"

#include <cstdlib>

#include "updates/housekeeping_p.h"
#include "updates/portable_markers_p.h"
#include "utils/native_path.h"

namespace vemra::startup {
namespace fs = std::filesystem;

namespace {

// A path as the redirect marker holds it: Linux paths are bytes and stay so; on Windows the
// UTF-16 text with unpaired surrogates replaced.
std::string marker_text(const fs::path& path) {
#if defined(_WIN32)
  return path_text(path);
#else
  return path.string();
#endif
}

Error io_error(const std::error_code& ec) { return Error::from_errno(ec.value()); }

// `inner` lies strictly below `outer`, compared component by component.
bool is_inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  // For outer /opt/vemra, the path /opt/vemra/usb has "usb" left over and is inside, while
  // /opt/vemra itself has nothing left and is not. /opt/vemra2 has already failed in the loop.
  return i != inner.end();
}

// A failed write is ignored: without the marker, the next start makes the offer again.
void mark_skipped(const fs::path& folder) {
  (void)write_marker(folder / kPortableSkippedMarker, "portable setup skipped\n");
}

}  // namespace

Result<PortableSetupEnd> run_portable_setup(const fs::path& installed, const fs::path& program_folder,
                                            const StartupHost& host) {
  auto picked = host.pick_folder();
  // No skip marker here: a picker that failed to open is not an answer, unlike the cancelled one
  // below.
  if (!picked.ok()) {
    const std::string text = "Could not open the Vemra folder picker.\n\n" + picked.error().chain();
    host.write_error(text + "\n");
    host.show_startup_error(text);
    return PortableSetupEnd::RunHere;
  }
  if (!picked.value()) {
    mark_skipped(program_folder);
    return PortableSetupEnd::RunHere;
  }
  std::error_code ec;
  // Both paths are resolved through links, so two spellings of one folder compare equal. The
  // picked folder must exist.
  const fs::path destination = fs::canonical(path_from_utf8(*picked.value()), ec);
  if (ec) return io_error(ec).context("resolve portable destination");
  const fs::path source = fs::canonical(program_folder, ec);
  if (ec) return io_error(ec).context("resolve source directory");

  if (destination == source) {
    VEMRA_TRY(sync_bundled_plugins(source));
    VEMRA_TRY(write_marker(source / kPortableMarker, "Vemra portable\n").context("enable portable mode"));
    offer_desktop_shortcut(installed, source, host);
    // The new process finds the marker and takes the portable branch of the start-up, which this
    // process has already passed.
    VEMRA_TRY(host.start_program(installed, {kPortableSetupCompleteArg}).context("restart Vemra in portable mode"));
    return PortableSetupEnd::Started;
  }
  // With a target such as plugins/x below the source, the plugin copy could walk into its own
  // output.
  if (is_inside(destination, source)) return Error("portable destination cannot be inside the launch directory");

  const fs::path copy = destination / kPortableProgramName;
  // Both files are needed. A marker without the program falls through to a fresh copy; a program
  // without the marker is refused below.
  if (fs::is_regular_file(destination / kPortableMarker, ec) && fs::is_regular_file(copy, ec)) {
    VEMRA_TRY(host.start_program(copy, {}).context("launch the existing Vemra portable folder"));
    return PortableSetupEnd::Started;
  }
  fs::create_directories(destination, ec);
  if (ec) return io_error(ec).context("create portable destination");
  // Looks at the link itself, so even a dangling link with the program's name counts as taken.
  if (fs::exists(fs::symlink_status(copy, ec))) {
    const std::string text = "The selected folder already contains " + std::string(kPortableProgramName) + ":\n" +
                             path_text(destination) + "\n\n" +
                             "Choose a different folder. Vemra will continue without portable installation.";
    host.write_error(text + "\n");
    host.show_startup_error(text);
    mark_skipped(source);
    return PortableSetupEnd::RunHere;
  }
  fs::copy_file(installed, copy, fs::copy_options::none, ec);
  if (ec) return io_error(ec).context("copy Vemra executable");

  fs::path plugins = source / "plugins";
  // The variable wins when it names a folder; otherwise the plugins beside the program are used,
  // and with neither the copy goes without.
  if (auto bundled = env_path("VEMRA_BUNDLED_PLUGIN_DIR"); bundled && fs::is_directory(*bundled, ec)) {
    plugins = *bundled;
  }
  if (fs::is_directory(plugins, ec)) {
    VEMRA_TRY(copy_plugin_tree(plugins, destination / "plugins").context("copy bundled plugins"));
  }
  fs::create_directories(destination / "data", ec);
  if (ec) return io_error(ec).context("create portable data directory");
  VEMRA_TRY(migrate_portable_data(destination));
  VEMRA_TRY(write_marker(destination / kPortableMarker, "Vemra portable\n").context("write portable marker"));
  // Later starts from the launch folder read this and go straight to the copy.
  VEMRA_TRY(write_marker(source / kPortableTargetMarker, marker_text(destination)).context("remember portable destination"));
  offer_desktop_shortcut(copy, destination, host);
  VEMRA_TRY(host.start_program(copy, {}).context("launch portable Vemra"));
  return PortableSetupEnd::Started;
}

}  // namespace vemra::startup
