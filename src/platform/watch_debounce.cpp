#include "platform/watch_debounce.h"

#include <algorithm>

namespace vemra::platform {

using std::chrono::milliseconds;

bool QuietPeriodDebounce::take_due(WatchClock::time_point now) {
  if (!deadline_ || now < *deadline_) return false;
  deadline_.reset();
  return true;
}

WatchClock::duration QuietPeriodDebounce::wait_timeout(WatchClock::time_point now) const {
  const WatchClock::duration cap = milliseconds(250);
  if (!deadline_) return cap;
  const WatchClock::duration remaining =
      *deadline_ > now ? *deadline_ - now : WatchClock::duration::zero();
  return std::min(remaining, cap);
}

void BurstDebounce::note_change(WatchClock::time_point now) {
  last_ = now;
  if (!first_) first_ = now;
}

bool BurstDebounce::take_due(WatchClock::time_point now) {
  if (!first_) return false;
  if (now - last_ >= milliseconds(250) || now - *first_ >= std::chrono::seconds(2)) {
    first_.reset();
    return true;
  }
  return false;
}

WatchClock::duration BurstDebounce::wait_timeout() const {
  return first_ ? WatchClock::duration(milliseconds(50)) : WatchClock::duration(milliseconds(1000));
}

std::vector<std::filesystem::path> normalized_folder_list(std::vector<std::filesystem::path> folders) {
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

}  // namespace vemra::platform
