#include "platform/platform_events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vemra::platform {
namespace {

using namespace std::chrono_literals;

// Stands in for the user-interface event loop: posted tasks queue up and run in posting order.
class FakeUiLoop {
 public:
  PostToUiLoop poster() {
    return [this](UiTask task) {
      std::lock_guard lock(mutex_);
      if (!running_) return false;
      task();
      ++ran_;
      cv_.notify_all();
      return true;
    };
  }
  void set_running(bool running) {
    std::lock_guard lock(mutex_);
    running_ = running;
  }
  bool wait_for_tasks(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return ran_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool running_ = true;
  int ran_ = 0;
};

struct Seen {
  std::mutex mutex;
  std::vector<std::string> events;
  PlatformEventTaskFactory factory(std::string tag_of_loop = "") {
    return [this, tag_of_loop](PlatformEvent e) -> UiTask {
      return [this, e, tag_of_loop] {
        std::lock_guard lock(mutex);
        events.push_back(tag_of_loop + platform_event_name(e));
      };
    };
  }
};

TEST(PlatformEvents, EventsOfBothSourcesReachTheLoopInPerSourceOrder) {
  auto [tray_tx, tray_rx] = make_channel<PlatformEvent>();
  auto [keys_tx, keys_rx] = make_channel<PlatformEvent>();
  FakeUiLoop loop;
  Seen seen;
  PlatformEventRouting routing(std::move(tray_rx), std::move(keys_rx), seen.factory(), loop.poster());

  std::thread tray([tx = std::move(tray_tx)] {
    for (int i = 0; i < 50; ++i) tx.send(i % 2 ? PlatformEvent::OpenSettings : PlatformEvent::Toggle);
  });
  std::thread keys([tx = std::move(keys_tx)] {
    for (int i = 0; i < 50; ++i) tx.send(i % 2 ? PlatformEvent::ThemeChanged : PlatformEvent::Exit);
  });
  tray.join();
  keys.join();
  ASSERT_TRUE(loop.wait_for_tasks(100));

  std::vector<std::string> from_tray, from_keys;
  for (const auto& e : seen.events) {
    (e == "Toggle" || e == "OpenSettings" ? from_tray : from_keys).push_back(e);
  }
  ASSERT_EQ(from_tray.size(), 50u);
  ASSERT_EQ(from_keys.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(from_tray[i], i % 2 ? "OpenSettings" : "Toggle");
    EXPECT_EQ(from_keys[i], i % 2 ? "ThemeChanged" : "Exit");
  }
}

TEST(PlatformEvents, EventWithoutEventLoopIsLostSilently) {
  auto [tray_tx, tray_rx] = make_channel<PlatformEvent>();
  auto [keys_tx, keys_rx] = make_channel<PlatformEvent>();
  FakeUiLoop loop;
  Seen seen;
  testing::internal::CaptureStderr();
  {
    PlatformEventRouting routing(std::move(tray_rx), std::move(keys_rx), seen.factory(), loop.poster());
    loop.set_running(false);
    tray_tx.send(PlatformEvent::Toggle);
    // Once the producers are gone the pumps and then the dispatcher end by themselves.
    tray_tx.reset();
    keys_tx.reset();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(seen.events.empty());
}

TEST(PlatformEvents, PumpEndsWhenItsSourceDisconnects) {
  auto [src_tx, src_rx] = make_channel<PlatformEvent>();
  auto [merged_tx, merged_rx] = make_channel<PlatformEvent>();
  std::thread pump([rx = std::move(src_rx), tx = std::move(merged_tx)]() mutable {
    forward_platform_events(std::move(rx), std::move(tx));
  });
  src_tx.send(PlatformEvent::Toggle);
  src_tx.reset();
  pump.join();  // would hang if the pump did not end on disconnection
  auto first = merged_rx.recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first.item, PlatformEvent::Toggle);
  EXPECT_EQ(merged_rx.recv().status, RecvStatus::Disconnected);  // the pump dropped its sender
}

TEST(PlatformEvents, PumpEndsWhenTheDispatcherIsGone) {
  auto [src_tx, src_rx] = make_channel<PlatformEvent>();
  auto [merged_tx, merged_rx] = make_channel<PlatformEvent>();
  merged_rx.close();
  std::thread pump([rx = std::move(src_rx), tx = std::move(merged_tx)]() mutable {
    forward_platform_events(std::move(rx), std::move(tx));
  });
  src_tx.send(PlatformEvent::Exit);
  pump.join();
  EXPECT_FALSE(src_tx.send(PlatformEvent::Exit));  // the pump dropped its receiver on the way out
}

TEST(PlatformEvents, RoutingJoinsEvenWhileProducersStillHoldSenders) {
  auto [tray_tx, tray_rx] = make_channel<PlatformEvent>();
  auto [keys_tx, keys_rx] = make_channel<PlatformEvent>();
  FakeUiLoop loop;
  Seen seen;
  PlatformEventRouting routing(std::move(tray_rx), std::move(keys_rx), seen.factory(), loop.poster());
  routing.stop_and_join();
  routing.stop_and_join();
  EXPECT_FALSE(tray_tx.send(PlatformEvent::Toggle));
  EXPECT_FALSE(keys_tx.send(PlatformEvent::Toggle));
}

TEST(PlatformStartHelpers, ThemeWatcherThenHotkeyThreadRegisterAndReport) {
  auto threads = std::move(PlatformThreads::create()).value();
  std::mutex mutex;
  std::vector<std::string> texts;
  auto channels = start_hotkey_and_theme_threads(
      "Ctrl+Ctrl", *threads,
      [](PlatformEventSender events, PlatformStopShare stop) {
        events.send(PlatformEvent::ThemeChanged);
        while (!stop->stopped()) stop->stop_event.wait_for(10s);
      },
      [&](PlatformEventSender events, Receiver<std::string> hotkey_texts, Receiver<bool>, std::string text,
          PlatformStopShare stop) {
        {
          std::lock_guard lock(mutex);
          texts.push_back(text);
        }
        events.send(PlatformEvent::Toggle);
        while (!stop->stopped()) {
          auto r = hotkey_texts.recv_timeout(20ms);
          if (r) {
            std::lock_guard lock(mutex);
            texts.push_back(*r.item);
          }
        }
      });
  EXPECT_EQ(threads->registered_count(), 2u);
  EXPECT_TRUE(channels.hotkey_text_sender.send("Alt+Space"));

  std::vector<PlatformEvent> got;
  for (int i = 0; i < 2; ++i) {
    auto r = channels.events.recv_timeout(10s);
    ASSERT_TRUE(r);
    got.push_back(*r.item);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<PlatformEvent>{PlatformEvent::Toggle, PlatformEvent::ThemeChanged}));

  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard lock(mutex);
      if (texts.size() == 2) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  threads->stop();
  EXPECT_EQ(texts, (std::vector<std::string>{"Ctrl+Ctrl", "Alt+Space"}));
  // Both threads have ended and dropped their senders.
  EXPECT_EQ(channels.events.recv_timeout(10s).status, RecvStatus::Disconnected);
}

TEST(PlatformStartHelpers, TrayThreadSeesNewLabelsThroughItsCell) {
  auto threads = std::move(PlatformThreads::create()).value();
  std::shared_ptr<TrayLabelsCell> seen_cell;
  std::mutex mutex;
  auto channels = start_tray_thread(
      TrayLabels{"Settings", "Exit"}, *threads,
      [&](PlatformEventSender events, Receiver<TrayLabels> labels, std::shared_ptr<TrayLabelsCell> cell,
          PlatformStopShare stop) {
        {
          std::lock_guard lock(mutex);
          seen_cell = cell;
        }
        while (!stop->stopped()) {
          auto r = labels.recv_timeout(20ms);
          if (r) {
            cell->set(*r.item);
            events.send(PlatformEvent::OpenSettings);
          }
        }
      });
  channels.tray_label_sender.send(TrayLabels{"设置", "退出"});
  auto r = channels.events.recv_timeout(10s);
  ASSERT_TRUE(r);
  {
    std::lock_guard lock(mutex);
    ASSERT_NE(seen_cell, nullptr);
    EXPECT_EQ(seen_cell->get(), (TrayLabels{"设置", "退出"}));
  }
  threads->stop();
}

}  // namespace
}  // namespace vemra::platform
