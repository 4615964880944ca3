// Changes of "config.json" made away from the event loop. The event loop hands over a
// `ConfigEdit` (it holds copies only); the settings worker ("vemra-settings") reads the file
// afresh, lets the edit change and save it, re-reads it and posts a `ConfigEditResult` back to
// the event loop, where the window is updated. Edits run one at a time in the order given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/config/config.h"
#include "core/config/config_file.h"
#include "utils/result.h"

namespace vemra::ui::settings {

struct ConfigEdit {
  // Changes the configuration read afresh and saves it; runs on the settings worker.
  std::function<Status(Config&)> change;
  // Set for the setting applier's edits: a failure also goes to the error stream as
  // "could not save setting <key>: <chain>", and the re-read file is saved again in its
  // normalised form.
  std::optional<std::string> setting_key;
};

struct ConfigEditResult {
  // The file could not be read for editing (already reported on the error stream).
  std::optional<Error> load_error;
  Status outcome;
  // The language of the configuration under edit, for the failure's text.
  std::string language;
  // The file as re-read after a success.
  LoadedConfig reloaded;
};

// "config.json" for editing; a failure is reported on the error stream.
Result<Config> load_config_for_settings();

class SettingsEdits : public std::enable_shared_from_this<SettingsEdits> {
 public:
  SettingsEdits() = default;
  SettingsEdits(const SettingsEdits&) = delete;
  SettingsEdits& operator=(const SettingsEdits&) = delete;
  // Carries out the edits still waiting, then joins the worker.
  ~SettingsEdits();

  // Event loop: queues the edit; `done` runs on the event loop with its result. Without an event
  // loop to answer on, the edit is carried out here and `done` runs at once.
  void submit(ConfigEdit edit, std::function<void(const ConfigEditResult&)> done);
  // Event loop: no edit is waiting for its result.
  bool idle() const { return in_flight_ == 0; }

 private:
  void run_worker();

  std::size_t in_flight_ = 0;  // event loop only
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> waiting_;  // guarded by mutex_
  bool closing_ = false;                       // guarded by mutex_
  std::thread worker_;                         // started by the first edit
};

}  // namespace vemra::ui::settings
