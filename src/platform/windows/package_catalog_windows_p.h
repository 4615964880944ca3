// The package catalogue of the current user, watched through its four change events, and the
// Windows Runtime interfaces that takes (declared here from their documented IIDs and method
// order; the tests stand in for the catalogue through them).
#pragma once

#include <windows.h>
#include <eventtoken.h>
#include <inspectable.h>

#include <functional>
#include <ostream>

#include "platform/platform_threads.h"
#include "platform/watch_sources.h"

namespace vemra::platform::windows_desktop {

// TypedEventHandler<PackageCatalog, Package...EventArgs>: the delegates the four events take.
struct IPackageCatalogEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* args) = 0;
};
// Their IIDs, from the delegate's signature over PackageCatalog and each event's arguments.
inline constexpr GUID kPackageInstallingHandler = {0xa8a900c6, 0xda0b, 0x5bcc, {0xa7, 0x1a, 0xbe, 0x0b, 0x92, 0x65, 0xd8, 0x7a}};
inline constexpr GUID kPackageUninstallingHandler = {0xbd636cf1, 0x541f, 0x53ea, {0x8e, 0xfc, 0xe1, 0x60, 0x4a, 0x39, 0x5b, 0x1a}};
inline constexpr GUID kPackageUpdatingHandler = {0xc23e15f6, 0xc618, 0x522a, {0x82, 0xab, 0x4f, 0xab, 0x36, 0x66, 0x5c, 0xe5}};
inline constexpr GUID kPackageStatusChangedHandler = {0xb32d7d63, 0xcd0e, 0x5c2e, {0xa2, 0x51, 0xfb, 0x8d, 0x29, 0x08, 0x24, 0xe4}};

inline constexpr GUID kIPackageCatalog = {0x230a3751, 0x9de3, 0x4445, {0xbe, 0x74, 0x91, 0xfb, 0x32, 0x5a, 0xbe, 0xfe}};
struct IPackageCatalog : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE add_PackageStaging(IPackageCatalogEventHandler*, EventRegistrationToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PackageStaging(EventRegistrationToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PackageInstalling(IPackageCatalogEventHandler*, EventRegistrationToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PackageInstalling(EventRegistrationToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PackageUpdating(IPackageCatalogEventHandler*, EventRegistrationToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PackageUpdating(EventRegistrationToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PackageUninstalling(IPackageCatalogEventHandler*, EventRegistrationToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PackageUninstalling(EventRegistrationToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PackageStatusChanged(IPackageCatalogEventHandler*, EventRegistrationToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PackageStatusChanged(EventRegistrationToken) = 0;
};

inline constexpr GUID kIPackageCatalogStatics = {0xa18c9696, 0xe65b, 0x4634, {0xba, 0x21, 0x5e, 0x63, 0xeb, 0x72, 0x44, 0xa7}};
struct IPackageCatalogStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE OpenForCurrentPackage(IPackageCatalog**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenForCurrentUser(IPackageCatalog**) = 0;
};

// Gives the catalogue to watch (a reference the caller releases), or the failure.
using PackageCatalogOpener = std::function<HRESULT(IPackageCatalog**)>;

// PackageCatalog.OpenForCurrentUser.
HRESULT open_current_user_package_catalog(IPackageCatalog** catalog);

// The watcher's body with the catalogue it opens and the stream its messages go to: every
// installing, uninstalling, updating or status event restarts a 2 s quiet period, after which
// kWatchAppsFolder is sent once; the stop flag is looked at every 250 ms at least.
void watch_package_catalog(SourceKindSender send, PlatformStopShare stop, const PackageCatalogOpener& open,
                           std::ostream& err);

}  // namespace vemra::platform::windows_desktop
