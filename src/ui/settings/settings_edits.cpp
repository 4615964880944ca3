#include "ui/settings/settings_edits.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <utility>

#include "ui/shared/event_loop.h"
#include "utils/thread_name.h"

namespace vemra::ui::settings {
namespace {

void report(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

ConfigEditResult carry_out(const ConfigEdit& edit) {
  ConfigEditResult result;
  auto loaded = load_config_for_settings();
  if (!loaded.ok()) {
    result.load_error = std::move(loaded).error();
    return result;
  }
  Config config = std::move(loaded).value();
  result.outcome = edit.change(config);
  result.language = config.language;
  if (!result.outcome.ok()) {
    if (edit.setting_key)
      report("could not save setting " + *edit.setting_key + ": " + result.outcome.error().chain());
    return result;
  }
  result.reloaded = load_config_or_default();
  if (edit.setting_key && result.reloaded.loaded) {
    if (auto saved = save_config(result.reloaded.config); !saved.ok())
      report("could not normalize settings: " + saved.error().chain());
  }
  return result;
}

}  // namespace

Result<Config> load_config_for_settings() {
  auto loaded = load_config();
  if (!loaded.ok()) report("could not load settings for editing: " + loaded.error().chain());
  return loaded;
}

SettingsEdits::~SettingsEdits() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SettingsEdits::submit(ConfigEdit edit, std::function<void(const ConfigEditResult&)> done) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    done(carry_out(edit));
    return;
  }
  ++in_flight_;
  std::weak_ptr<SettingsEdits> self = weak_from_this();
  auto job = [edit = std::move(edit), done = std::move(done), self]() mutable {
    auto answer = [result = carry_out(edit), done = std::move(done), self] {
      if (auto edits = self.lock()) --edits->in_flight_;
      done(result);
    };
    post_to_event_loop(std::move(answer));
  };
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(job));
    if (!worker_.joinable()) worker_ = std::thread([this] { run_worker(); });
  }
  ready_.notify_one();
}

void SettingsEdits::run_worker() {
  set_current_thread_name("vemra-settings");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      // Edits still waiting at the end are saved all the same; nobody is told.
      if (waiting_.empty()) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    job();
  }
}

}  // namespace vemra::ui::settings
