/*
 * Decides what this process becomes: an update step, a portable run, a hand-over to another copy,
 * or the ordinary application. The marker files beside the program are asked in a fixed order:
 * portable, then target, then skipped, and the set-up offer comes when none of them settles it. An
 * error in that decision is shown and the application still runs, while the update step hands its
 * result straight back.
 */
#include "updates/program_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "updates/housekeeping_p.h"
#include "updates/portable_markers_p.h"
#include "updates/portable_setup_p.h"
#include "updates/process.h"
#include "updates/update_apply.h"
#include "utils/bounded_read.h"
#include "utils/native_path.h"
#include "utils/text.h"

namespace vemra::startup {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTargetMarkerLimit = 65536;

// The error_code overload answers false for a path that cannot be examined, where the other one
// would throw.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

Result<fs::path> installed_program() {
  // The variable wins over the running file, and the folder whose markers count is then its
  // parent.
  if (auto v = env_path("VEMRA_PORTABLE_EXECUTABLE")) return *v;
  auto self = updates::running_executable();
  if (!self.ok()) return std::move(self).error().context("locate Vemra executable");
  return std::move(self).value();
}

enum class Outcome { RunApp, Done };

// Everything before the run; an error goes to the start-up error path.
Result<Outcome> settle_portable_mode(const std::vector<std::string>& args, const StartupHost& host) {
  VEMRA_TRY_ASSIGN(fs::path installed, installed_program());
  const fs::path folder = installed.parent_path();
  // A bare name such as "vemra" has no parent, and the markers would be looked up in the working
  // folder.
  if (folder.empty()) return Error("Vemra executable has no parent directory");
  updates::remove_replaced_programs(folder);

  if (is_regular(folder / kPortableMarker)) {
    VEMRA_TRY(sync_bundled_plugins(folder));
    offer_desktop_shortcut(installed, folder, host);
    std::error_code ec;
    fs::current_path(folder, ec);
    if (ec) return Error::from_errno(ec.value()).context("set portable working directory");
    // Set after the steps that can fail; the error branch of run_app_main relies on this.
    updates::set_environment_variable("VEMRA_PORTABLE_DIR", folder);
    return Outcome::RunApp;
  }

  const fs::path target_marker = folder / kPortableTargetMarker;
  if (auto text = read_file_limited(target_marker, kTargetMarkerLimit); text.ok()) {
    // Trimming lets the marker end in a line break: "/media/usb" plus a newline still leads to the
    // program in /media/usb.
    const fs::path copy = path_from_utf8(trim_ascii_space(*text)) / kPortableProgramName;
    if (is_regular(copy)) {
      VEMRA_TRY(host.start_program(copy, {}).context("launch deployed Vemra"));
      return Outcome::Done;
    }
    // The copy is gone, so its marker is dropped and the start goes on as if none had been there.
    // A failed removal is ignored; the next start gets here again.
    std::error_code ec;
    fs::remove(target_marker, ec);
  }

  // The argument overrides only the skipped marker. A portable folder or a working copy has
  // already been dealt with above.
  const bool forced = std::find(args.begin(), args.end(), kPortableSetupArg) != args.end();
  if (!forced && is_regular(folder / kPortableSkippedMarker)) return Outcome::RunApp;

  VEMRA_TRY_ASSIGN(PortableSetupEnd end, run_portable_setup(installed, folder, host));
  return end == PortableSetupEnd::Started ? Outcome::Done : Outcome::RunApp;
}

}  // namespace

// Walks from the outermost error to the root cause. "launch" caused by "denied" gives "Error:
// launch", a blank line, "Caused by:" and then "denied" indented by four blanks.
std::string error_report(const Error& error) {
  std::string out = "Error: " + error.message() + "\n";
  if (error.cause() != nullptr) {
    out += "\nCaused by:\n";
    for (const Error* c = error.cause(); c != nullptr; c = c->cause()) out += "    " + c->message() + "\n";
  }
  return out;
}

Status run_app_main(const std::vector<std::string>& args, const StartupHost& host) {
  // Tested before portable mode, so an update step neither reads the markers nor starts another
  // copy. args[0] is the program, hence the switch at 1 and its own arguments from 2.
  if (args.size() > 1 && args[1] == updates::kApplyUpdateArg) {
    return updates::apply_update(std::vector<std::string>(args.begin() + 2, args.end()),
                                 updates::application_apply_texts());
  }
  auto settled = settle_portable_mode(args, host);
  if (!settled.ok()) {
    // Portable mode is not in force after this: VEMRA_PORTABLE_DIR was never set.
    const std::string text =
        "Vemra portable setup could not finish. The app will continue without portable mode.\n\n" +
        settled.error().chain();
    host.write_error(text + "\n");
    host.show_startup_error(text);
    return host.run_app();
  }
  // Another copy has been started, so this process ends successfully without running the
  // application.
  if (*settled == Outcome::Done) return {};
  return host.run_app();
}

}  // namespace vemra::startup
