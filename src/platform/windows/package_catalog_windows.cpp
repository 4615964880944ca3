#include "platform/windows/package_catalog_windows_p.h"

#include <objidl.h>
#include <roapi.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/watch_debounce.h"
#include "platform/winrt.h"

namespace vemra::platform::windows_desktop {
namespace {

// The handlers' notices to the watcher thread. Windows calls the handlers on its own threads, so
// a handler only counts a notice; the channel is disconnected once every handler is released.
class CatalogNotices {
 public:
  enum class Wait { Notice, Timeout, Disconnected };

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void drop_sender() {
    std::lock_guard lock(mutex_);
    --senders_;
    changed_.notify_all();
  }
  void send() {
    std::lock_guard lock(mutex_);
    ++pending_;
    changed_.notify_all();
  }
  // Takes one notice, waiting at most `timeout` for it.
  Wait wait_for(WatchClock::duration timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return pending_ > 0 || senders_ == 0; });
    if (pending_ > 0) {
      --pending_;
      return Wait::Notice;
    }
    return senders_ == 0 ? Wait::Disconnected : Wait::Timeout;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t pending_ = 0;  // guarded by mutex_
  std::size_t senders_ = 0;  // guarded by mutex_
};

class CatalogEventHandler final : public IPackageCatalogEventHandler {
 public:
  CatalogEventHandler(const GUID& iid, std::shared_ptr<CatalogNotices> notices)
      : iid_(iid), notices_(std::move(notices)) {
    notices_->add_sender();
  }
  CatalogEventHandler(const CatalogEventHandler&) = delete;
  CatalogEventHandler& operator=(const CatalogEventHandler&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Agile: the catalogue may call it from any thread without marshalling.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IAgileObject) || IsEqualGUID(riid, iid_)) {
      AddRef();
      *out = static_cast<IPackageCatalogEventHandler*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(IInspectable*, IInspectable*) override {
    notices_->send();
    return S_OK;
  }

 private:
  ~CatalogEventHandler() { notices_->drop_sender(); }

  std::atomic<ULONG> refs_{1};
  GUID iid_;
  std::shared_ptr<CatalogNotices> notices_;
};

struct CatalogEvent {
  HRESULT (STDMETHODCALLTYPE IPackageCatalog::*add)(IPackageCatalogEventHandler*, EventRegistrationToken*);
  HRESULT (STDMETHODCALLTYPE IPackageCatalog::*remove)(EventRegistrationToken);
  const GUID* handler_iid;
};

constexpr std::array<CatalogEvent, 4> kCatalogEvents = {{
    {&IPackageCatalog::add_PackageInstalling, &IPackageCatalog::remove_PackageInstalling, &kPackageInstallingHandler},
    {&IPackageCatalog::add_PackageUninstalling, &IPackageCatalog::remove_PackageUninstalling,
     &kPackageUninstallingHandler},
    {&IPackageCatalog::add_PackageUpdating, &IPackageCatalog::remove_PackageUpdating, &kPackageUpdatingHandler},
    {&IPackageCatalog::add_PackageStatusChanged, &IPackageCatalog::remove_PackageStatusChanged,
     &kPackageStatusChangedHandler},
}};

// Until stopped: one kWatchAppsFolder once 2 s passed without a notice after one came.
void report_catalog_bursts(CatalogNotices& notices, const SourceKindSender& send, const PlatformStop& stop) {
  QuietPeriodDebounce burst;
  while (!stop.stopped()) {
    const auto got = notices.wait_for(burst.wait_timeout(WatchClock::now()));
    if (got == CatalogNotices::Wait::Notice) burst.notice(WatchClock::now());
    if (stop.stopped()) return;
    // A gone catalogue still reports the burst it had begun; failed sends are ignored.
    const bool gone = got == CatalogNotices::Wait::Disconnected;
    if (burst.take_due(WatchClock::now()) || (gone && burst.pending())) send(kWatchAppsFolder);
    if (gone) return;
  }
}

}  // namespace

HRESULT open_current_user_package_catalog(IPackageCatalog** catalog) {
  windows::ComPtr<IPackageCatalogStatics> statics;
  const windows::HString name(L"Windows.ApplicationModel.PackageCatalog");
  HRESULT hr = RoGetActivationFactory(name.get(), kIPackageCatalogStatics, statics.put_void());
  if (FAILED(hr)) return hr;
  if (!statics) return E_NOINTERFACE;
  hr = statics->OpenForCurrentUser(catalog);
  if (SUCCEEDED(hr) && *catalog == nullptr) return E_POINTER;
  return hr;
}

void watch_package_catalog(SourceKindSender send, PlatformStopShare stop, const PackageCatalogOpener& open,
                           std::ostream& err) {
  const windows::RuntimeApartment runtime;
  if (!runtime.ok()) {
    err << "[provider] PackageCatalog listener skipped: WinRT initialization failed" << std::endl;
    return;
  }
  windows::ComPtr<IPackageCatalog> catalog;
  if (FAILED(open(catalog.put())) || !catalog) {
    err << "[provider] PackageCatalog listener unavailable for current user" << std::endl;
    return;
  }
  auto notices = std::make_shared<CatalogNotices>();
  std::array<std::optional<EventRegistrationToken>, kCatalogEvents.size()> tokens;
  bool any = false;
  for (std::size_t i = 0; i < kCatalogEvents.size(); ++i) {
    auto* handler = new CatalogEventHandler(*kCatalogEvents[i].handler_iid, notices);
    EventRegistrationToken token{};
    if (SUCCEEDED((catalog.get()->*kCatalogEvents[i].add)(handler, &token))) {
      tokens[i] = token;
      any = true;
    }
    handler->Release();  // the catalogue holds what it registered
  }
  if (!any) {
    err << "[provider] PackageCatalog change listener registration failed" << std::endl;
    return;
  }
  report_catalog_bursts(*notices, send, *stop);
  for (std::size_t i = 0; i < kCatalogEvents.size(); ++i) {
    if (tokens[i]) (catalog.get()->*kCatalogEvents[i].remove)(*tokens[i]);
  }
}

}  // namespace vemra::platform::windows_desktop
