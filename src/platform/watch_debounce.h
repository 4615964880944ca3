// When the source watchers report a burst of changes: the timing rules, apart from the waits.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace vemra::platform {

using WatchClock = std::chrono::steady_clock;

// Package catalogue: one report 2 s after the last notice of a burst.
class QuietPeriodDebounce {
 public:
  explicit QuietPeriodDebounce(WatchClock::duration quiet = std::chrono::seconds(2))
      : quiet_(quiet) {}

  void notice(WatchClock::time_point now) { deadline_ = now + quiet_; }
  bool pending() const { return deadline_.has_value(); }
  // True once when the quiet period has passed; the burst is then reported.
  bool take_due(WatchClock::time_point now);
  // How long to wait for the next notice: at most 250 ms, less when the deadline is nearer.
  WatchClock::duration wait_timeout(WatchClock::time_point now) const;

 private:
  WatchClock::duration quiet_;
  std::optional<WatchClock::time_point> deadline_;
};

// Custom folders: report 250 ms after the last change, or 2 s after the first unreported
// one when changes keep coming.
class BurstDebounce {
 public:
  void note_change(WatchClock::time_point now);
  bool pending() const { return first_.has_value(); }
  bool take_due(WatchClock::time_point now);
  void clear() { first_.reset(); }
  // 50 ms while a report is pending, else 1 s.
  WatchClock::duration wait_timeout() const;

 private:
  std::optional<WatchClock::time_point> first_;
  WatchClock::time_point last_{};
};

// The custom folder list as watched: sorted by path, without duplicates.
std::vector<std::filesystem::path> normalized_folder_list(std::vector<std::filesystem::path> folders);

}  // namespace vemra::platform
