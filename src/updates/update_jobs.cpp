/*
 * Wraps the blocking update check and install in closures for the shared background queue, where
 * one worker runs the work and then `deliver`.
 */
#include "updates/update_jobs.h"

#include "utils/background_queue.h"

namespace vemra::updates {

bool start_update_check(UpdateEndpoints endpoints, std::filesystem::path data_folder,
                        std::function<void(CheckOutcome)> deliver) {
  // The closure owns its arguments because it may run after this call has returned.
  return submit_background_task([endpoints = std::move(endpoints), data_folder = std::move(data_folder),
                                 deliver = std::move(deliver)] { deliver(check_for_update(endpoints, data_folder)); });
}

bool start_update_install(Release release, UpdateEndpoints endpoints, std::function<void(Status)> deliver) {
  // An exception from the install skips `deliver`; the worker reports it and takes the next job.
  return submit_background_task([release = std::move(release), endpoints = std::move(endpoints),
                                 deliver = std::move(deliver)] { deliver(download_and_apply_update(release, endpoints)); });
}

}  // namespace vemra::updates
