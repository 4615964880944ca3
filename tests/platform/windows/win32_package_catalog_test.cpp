// The package catalogue watcher against a stand-in catalogue behind the declared interfaces
// (wine has no package catalogue): its handlers are invoked as Windows would invoke them.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/platform_threads.h"
#include "platform/source_watchers.h"
#include "platform/windows/package_catalog_windows_p.h"
#include "platform/winrt.h"
#include "platform/windows/win32_support.h"

namespace vemra::platform::windows_desktop {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::wait_until;

// A catalogue whose events are raised by the test; it can refuse every registration.
class StandInCatalog final : public IPackageCatalog {
 public:
  explicit StandInCatalog(bool refuse) : refuse_(refuse) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, windows::kIInspectable) || IsEqualGUID(riid, kIPackageCatalog)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // the test owns it
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE add_PackageStaging(IPackageCatalogEventHandler*, EventRegistrationToken*) override {
    ADD_FAILURE() << "staging is not watched";
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PackageStaging(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PackageInstalling(IPackageCatalogEventHandler* h, EventRegistrationToken* t) override {
    return add(kPackageInstallingHandler, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PackageInstalling(EventRegistrationToken t) override { return remove(t); }
  HRESULT STDMETHODCALLTYPE add_PackageUpdating(IPackageCatalogEventHandler* h, EventRegistrationToken* t) override {
    return add(kPackageUpdatingHandler, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PackageUpdating(EventRegistrationToken t) override { return remove(t); }
  HRESULT STDMETHODCALLTYPE add_PackageUninstalling(IPackageCatalogEventHandler* h, EventRegistrationToken* t) override {
    return add(kPackageUninstallingHandler, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PackageUninstalling(EventRegistrationToken t) override { return remove(t); }
  HRESULT STDMETHODCALLTYPE add_PackageStatusChanged(IPackageCatalogEventHandler* h,
                                                     EventRegistrationToken* t) override {
    return add(kPackageStatusChangedHandler, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PackageStatusChanged(EventRegistrationToken t) override { return remove(t); }

  std::size_t registered() {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }
  std::size_t registrations_seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Raises the events in turn, as Windows does during an installation.
  void raise(int event) {
    IPackageCatalogEventHandler* handler = nullptr;
    {
      std::lock_guard lock(mutex_);
      handler = handlers_.at(static_cast<std::size_t>(event) % handlers_.size()).handler;
      handler->AddRef();
    }
    EXPECT_EQ(handler->Invoke(this, nullptr), S_OK);
    handler->Release();
  }
  ULONG refs() const { return refs_; }

 private:
  struct Entry {
    std::int64_t token;
    IPackageCatalogEventHandler* handler;
  };
  HRESULT add(const GUID& iid, IPackageCatalogEventHandler* handler, EventRegistrationToken* token) {
    std::lock_guard lock(mutex_);
    ++seen_;
    if (refuse_) return E_ACCESSDENIED;
    // The handler says it is the delegate this event takes, as Windows asks before it keeps it.
    IPackageCatalogEventHandler* asked = nullptr;
    EXPECT_EQ(handler->QueryInterface(iid, reinterpret_cast<void**>(&asked)), S_OK);
    if (asked == nullptr) return E_NOINTERFACE;
    token->value = ++next_token_;
    handlers_.push_back({token->value, asked});
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::lock_guard lock(mutex_);
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->token == token.value) {
        it->handler->Release();
        handlers_.erase(it);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  const bool refuse_;
  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
  std::vector<Entry> handlers_;  // guarded by mutex_
  std::size_t seen_ = 0;         // guarded by mutex_
  std::int64_t next_token_ = 0;  // guarded by mutex_
};

// What the watcher sent, and when.
class SentKinds {
 public:
  SourceKindSender sender() {
    return [this](std::uint8_t kind) {
      std::lock_guard lock(mutex_);
      sent_.push_back({kind, Clock::now()});
      changed_.notify_all();
      return true;
    };
  }
  bool wait_for_count(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return sent_.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }
  std::pair<std::uint8_t, Clock::time_point> at(std::size_t i) {
    std::lock_guard lock(mutex_);
    return sent_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint8_t, Clock::time_point>> sent_;  // guarded by mutex_
};

PackageCatalogOpener opener_of(StandInCatalog& catalog) {
  return [&catalog](IPackageCatalog** out) {
    catalog.AddRef();
    *out = &catalog;
    return S_OK;
  };
}

struct RunningWatcher {
  std::unique_ptr<PlatformThreads> threads;
  std::shared_ptr<std::ostringstream> err = std::make_shared<std::ostringstream>();
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

RunningWatcher start_watcher(SentKinds& sent, PackageCatalogOpener open) {
  RunningWatcher run;
  auto threads = PlatformThreads::create();
  EXPECT_TRUE(threads.ok());
  run.threads = std::move(*threads);
  run.threads->spawn("vemra-watch-packages",
                     [send = sent.sender(), open = std::move(open), stop = run.threads->stop_share(), err = run.err,
                      ended = run.ended] {
                       watch_package_catalog(send, stop, open, *err);
                       *ended = true;
                     });
  return run;
}

// Events 250 ms apart for longer than the quiet period: a report counted from the first event
// would come while they still arrive. A test thread held up for most of the quiet period between
// two events makes a real pause, after which a report is right; that burst is tried again.
TEST(Win32PackageCatalog, BurstOfEventsGivesOneAppsFolderTwoSecondsAfterTheLast) {
  constexpr int kEvents = 12;
  constexpr auto kSpacing = 250ms;
  constexpr auto kHeldUp = 1500ms;
  bool shown = false;
  for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
    StandInCatalog catalog(false);
    SentKinds sent;
    RunningWatcher run = start_watcher(sent, opener_of(catalog));
    ASSERT_TRUE(wait_until([&] { return catalog.registered() == 4; }));

    // Each event is handled between its two stamps.
    std::vector<Clock::time_point> before(kEvents), after(kEvents);
    for (int i = 0; i < kEvents; ++i) {
      if (i > 0) std::this_thread::sleep_for(kSpacing);
      before[i] = Clock::now();
      catalog.raise(i);
      after[i] = Clock::now();
    }
    bool held_up = false;
    for (int i = 1; i < kEvents; ++i) held_up = held_up || after[i] - before[i - 1] >= kHeldUp;
    if (held_up) {
      run.threads->stop();
      continue;
    }
    ASSERT_GE(before.back() - before.front(), 2s) << "the burst outlasts the quiet period";
    ASSERT_TRUE(sent.wait_for_count(1));
    const auto [kind, when] = sent.at(0);
    EXPECT_EQ(kind, kWatchAppsFolder);
    // Not before the quiet period after the last event; the upper bound only catches a lost report.
    EXPECT_GE(when - before.back(), 2s) << "reported " << std::chrono::duration_cast<std::chrono::milliseconds>(when - before.front()).count()
                                        << " ms after the first event";
    EXPECT_LT(when - after.back(), 12s);

    // A second burst gives the second report, after it: the first burst made exactly one.
    const Clock::time_point second = Clock::now();
    catalog.raise(1);
    ASSERT_TRUE(sent.wait_for_count(2));
    EXPECT_GE(sent.at(1).second - second, 2s);
    EXPECT_EQ(sent.count(), 2u);
    run.threads->stop();
    EXPECT_TRUE(*run.ended);
    EXPECT_EQ(catalog.registered(), 0u);  // every handler removed and released
    EXPECT_EQ(catalog.refs(), 1u);
    EXPECT_EQ(run.err->str(), "");
    shown = true;
  }
  EXPECT_TRUE(shown) << "every burst was held up";
}

TEST(Win32PackageCatalog, StopEndsTheWatcherWithinASliceAndDropsThePendingBurst) {
  StandInCatalog catalog(false);
  SentKinds sent;
  RunningWatcher run = start_watcher(sent, opener_of(catalog));
  ASSERT_TRUE(wait_until([&] { return catalog.registered() == 4; }));
  catalog.raise(0);
  const Clock::time_point stopping = Clock::now();
  run.threads->stop();  // joins the watcher
  // Far sooner than the 2 s the pending burst still had to wait.
  EXPECT_LT(Clock::now() - stopping, 1900ms);
  EXPECT_TRUE(*run.ended);
  EXPECT_EQ(sent.count(), 0u);
  EXPECT_EQ(catalog.registered(), 0u);
  EXPECT_EQ(catalog.refs(), 1u);
}

TEST(Win32PackageCatalog, EachSetUpFailureGivesItsOwnMessage) {
  struct Case {
    const char* what;
    bool refuse;
    bool opens;
    std::string said;
  };
  const Case cases[] = {
      {"every registration refused", true, true, "[provider] PackageCatalog change listener registration failed\n"},
      {"no catalogue for this user", false, false, "[provider] PackageCatalog listener unavailable for current user\n"},
  };
  for (const Case& c : cases) {
    StandInCatalog catalog(c.refuse);
    SentKinds sent;
    PackageCatalogOpener open = c.opens ? opener_of(catalog) : PackageCatalogOpener([](IPackageCatalog** out) {
      *out = nullptr;
      return HRESULT(0x80070005);
    });
    RunningWatcher run = start_watcher(sent, std::move(open));
    ASSERT_TRUE(wait_until([&] { return run.ended->load(); })) << c.what;
    EXPECT_EQ(run.err->str(), c.said) << c.what;
    EXPECT_EQ(catalog.registrations_seen(), c.opens ? 4u : 0u) << c.what;
    EXPECT_EQ(catalog.refs(), 1u) << c.what;
    run.threads->stop();
    EXPECT_EQ(sent.count(), 0u) << c.what;
  }
}

TEST(Win32PackageCatalog, WineHasNoCatalogueForTheUser) {
  // The real path: the catalogue's class is not registered under wine, so the watcher says it
  // is unavailable and ends without waiting for the stop.
  SentKinds sent;
  RunningWatcher run = start_watcher(sent, open_current_user_package_catalog);
  ASSERT_TRUE(wait_until([&] { return run.ended->load(); }));
  EXPECT_EQ(run.err->str(), "[provider] PackageCatalog listener unavailable for current user\n");
  run.threads->stop();
}

}  // namespace
}  // namespace vemra::platform::windows_desktop
