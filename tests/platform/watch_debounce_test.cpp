#include "platform/watch_debounce.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

using std::chrono::milliseconds;

// Steps through time in 50 ms ticks, noting a change where `change_at` says, and records the
// times of the reports.
template <class ChangeAt>
std::vector<long> burst_reports(long until_ms, ChangeAt change_at) {
  BurstDebounce d;
  const WatchClock::time_point t0{};
  std::vector<long> reports;
  for (long ms = 0; ms <= until_ms; ms += 50) {
    const auto now = t0 + milliseconds(ms);
    if (change_at(ms)) d.note_change(now);
    if (d.take_due(now)) reports.push_back(ms);
  }
  return reports;
}

TEST(BurstDebounce, SteadyChangesReportEveryTwoSecondsAndOnceAfterTheyStop) {
  // A change every 100 ms for 5 s.
  const auto reports = burst_reports(8000, [](long ms) { return ms < 5000 && ms % 100 == 0; });
  EXPECT_EQ(reports, (std::vector<long>{2000, 4100, 5150}));
}

TEST(BurstDebounce, SingleChangeReports250msLater) {
  EXPECT_EQ(burst_reports(3000, [](long ms) { return ms == 1000; }), (std::vector<long>{1250}));
}

TEST(BurstDebounce, WaitIsShortWhilePending) {
  BurstDebounce d;
  EXPECT_EQ(d.wait_timeout(), milliseconds(1000));
  d.note_change(WatchClock::time_point{});
  EXPECT_EQ(d.wait_timeout(), milliseconds(50));
}

TEST(QuietPeriodDebounce, ProgressForTenSecondsGivesOneReportTwoSecondsAfterTheLast) {
  QuietPeriodDebounce d;
  const WatchClock::time_point t0{};
  std::vector<long> reports;
  for (long ms = 0; ms <= 15000; ms += 50) {
    const auto now = t0 + milliseconds(ms);
    if (ms <= 10000 && ms % 500 == 0) d.notice(now);
    if (d.take_due(now)) reports.push_back(ms);
  }
  EXPECT_EQ(reports, (std::vector<long>{12000}));
}

TEST(QuietPeriodDebounce, WaitNeverExceeds250msNorTheDeadline) {
  QuietPeriodDebounce d;
  const WatchClock::time_point t0{};
  EXPECT_EQ(d.wait_timeout(t0), milliseconds(250));
  d.notice(t0);
  EXPECT_EQ(d.wait_timeout(t0 + milliseconds(1900)), milliseconds(100));
  EXPECT_EQ(d.wait_timeout(t0 + milliseconds(2500)), milliseconds(0));
}

TEST(NormalizedFolderList, SortsAndDropsDuplicates) {
  EXPECT_EQ(normalized_folder_list({"/b", "/a", "/b", "/a/c"}),
            (std::vector<std::filesystem::path>{"/a", "/a/c", "/b"}));
}

}  // namespace
}  // namespace vemra::platform
