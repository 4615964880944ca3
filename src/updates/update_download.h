// Downloading an offered release from the one trusted host into a staging file beside the
// installed program, verified by its SHA-256 digest, and handing it to the update helper.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "updates/update_apply.h"
#include "updates/update_check.h"
#include "utils/result.h"

namespace vemra::updates {

inline constexpr std::size_t kPackageReadBytes = 65536;

// ".vemra-update-<pid>" in the installed program's folder.
std::filesystem::path staging_path(const std::filesystem::path& installed_program, std::uint32_t pid);
// "vemra-update-helper-<wait id>" in the private temporary folder.
std::filesystem::path helper_path(const std::filesystem::path& temporary_folder, std::uint32_t wait_id);
// VEMRA_WRAPPER_PID when it holds a process id, else this process's id.
std::uint32_t update_wait_id();

// Steps up to the verified staging file: URL and host checks, the download streamed into a
// new staging file and the digest, the size limit and the digest comparison. On failure the
// staging file is gone (it is created only after the URL, host, status and length passed).
Result<std::filesystem::path> download_update_package(const Release& release, const UpdateEndpoints& endpoints,
                                                      const std::filesystem::path& installed_program);

// Copies the installed program to the helper and starts it in update-apply mode, without
// waiting. The staging file stays when this fails.
Status hand_over_update(const std::filesystem::path& staging, const std::filesystem::path& installed_program,
                        const std::string& expected_sha256);

// The whole install, blocking (at most 190 s): run it on a thread of its own. The installed
// program is `locate_installed_program()`.
Status download_and_apply_update(const Release& release, const UpdateEndpoints& endpoints);

// VEMRA_PORTABLE_EXECUTABLE when set, else the running program ("locate the Vemra executable").
Result<std::filesystem::path> locate_installed_program();

// What the settings window shows after an install attempt; nothing when the window is gone.
// On success the event loop is quit so that the application ends in its normal order.
std::optional<UpdatePageView> install_outcome_view(const Status& outcome, const std::string& version,
                                                   bool window_alive);

}  // namespace vemra::updates
