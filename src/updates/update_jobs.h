// The update check and the install as background jobs, off the user-interface thread. The
// outcome is handed to `deliver` on the worker; the caller posts it to its event loop and
// there applies `record_check_outcome` / `install_outcome_view`.
#pragma once

#include <filesystem>
#include <functional>

#include "updates/update_check.h"
#include "updates/update_download.h"

namespace vemra::updates {

// False when the job could not be queued; `deliver` is then never called.
bool start_update_check(UpdateEndpoints endpoints, std::filesystem::path data_folder,
                        std::function<void(CheckOutcome)> deliver);
bool start_update_install(Release release, UpdateEndpoints endpoints, std::function<void(Status)> deliver);

}  // namespace vemra::updates
