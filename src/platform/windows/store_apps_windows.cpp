#include "platform/windows/store_apps_windows.h"

#include <windows.h>
#include <inspectable.h>
#include <roapi.h>
#include <shlwapi.h>

#include <cstdint>

#include "platform/win_util.h"
#include "platform/winrt.h"
#include "utils/text.h"

namespace vemra::platform::windows_desktop {
namespace {

using windows::HString;
using windows::IIterable;
using windows::IIterator;
using windows::IStorageItem;
using windows::IVectorView;
using windows::kIStorageItem;
using windows::query;
using windows::text_of;

constexpr std::size_t kIndirectStringUnits = 4096;
// PackageTypes Main | Optional.
constexpr std::uint32_t kMainAndOptionalPackages = 0x21;

// The Windows Runtime interfaces called here, which this tool chain has no headers for: their
// documented IIDs and method order. Methods not called hold their vtable slots only.
struct IPackageId : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Version(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Architecture(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullName(HSTRING*) = 0;
};

struct IPackage : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(IPackageId**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InstalledLocation(IInspectable**) = 0;
};
constexpr GUID kIPackage2 = {0xa6612fb6, 0x7688, 0x4ace, {0x95, 0xfb, 0x35, 0x95, 0x38, 0xe7, 0xaa, 0x01}};
struct IPackage2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PublisherDisplayName(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(HSTRING*) = 0;
};

struct IAppDisplayInfo : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(HSTRING*) = 0;
};

struct IAppInfo : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AppUserModelId(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DisplayInfo(IAppDisplayInfo**) = 0;
};
constexpr GUID kIAppInfo2 = {0xbe4b1f5a, 0x2098, 0x431b, {0xbd, 0x25, 0xb3, 0x08, 0x78, 0x74, 0x8d, 0x47}};
struct IAppInfo2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Package(IPackage**) = 0;
};
constexpr GUID kIAppInfoStatics = {0xcf1f782a, 0xe48b, 0x4f0c, {0x9b, 0x0b, 0x79, 0xc3, 0xf8, 0x95, 0x7d, 0xd7}};
struct IAppInfoStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Current(IAppInfo**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFromAppUserModelId(HSTRING, IAppInfo**) = 0;
};

struct IAppListEntry : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DisplayInfo(IAppDisplayInfo**) = 0;
};
constexpr GUID kIAppListEntry2 = {0xd0a618ad, 0xbf35, 0x42ac, {0xac, 0x06, 0x86, 0xee, 0xeb, 0x41, 0xd0, 0x4b}};
struct IAppListEntry2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_AppUserModelId(HSTRING*) = 0;
};

constexpr GUID kIPackage8 = {0x2c584f7b, 0xce2a, 0x4be6, {0xa0, 0x93, 0x77, 0xcf, 0xbb, 0x2a, 0x7e, 0xa1}};
struct IPackage8 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_EffectiveExternalLocation(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MachineExternalLocation(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserExternalLocation(IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InstalledPath(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MutablePath(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EffectivePath(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EffectiveExternalPath(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MachineExternalPath(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserExternalPath(HSTRING*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLogoAsRandomAccessStreamReference(SIZE, IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAppListEntries(IVectorView<IAppListEntry>**) = 0;
};

constexpr GUID kIPackageManager2 = {0xf7aad08d, 0x0840, 0x46f2, {0xb5, 0xd8, 0xca, 0xd4, 0x76, 0x93, 0xa0, 0x95}};
struct IPackageManager2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(HSTRING, std::uint32_t, IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StagePackageWithOptionsAsync(IInspectable*, IInspectable*, std::uint32_t,
                                                                 IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPackageByFullNameAsync(HSTRING, IInspectable*, std::uint32_t,
                                                                   IInspectable**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesWithPackageTypes(std::uint32_t, IIterable<IPackage>**) = 0;
  // FindPackagesForUserWithPackageTypes: the empty user is the current one.
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdWithPackageTypes(HSTRING, std::uint32_t,
                                                                                  IIterable<IPackage>**) = 0;
};

bool app_info(std::string_view aumid, windows::ComPtr<IAppInfo>& app) {
  windows::ComPtr<IAppInfoStatics> statics;
  const HString name(L"Windows.ApplicationModel.AppInfo");
  if (FAILED(RoGetActivationFactory(name.get(), kIAppInfoStatics, statics.put_void())) || !statics) return false;
  const HString id(windows::wide_from_utf8(aumid));
  return SUCCEEDED(statics->GetFromAppUserModelId(id.get(), app.put())) && app;
}

bool package_of(IAppInfo* app, windows::ComPtr<IPackage>& package) {
  windows::ComPtr<IAppInfo2> app2;
  return query(app, kIAppInfo2, app2) && SUCCEEDED(app2->get_Package(package.put())) && package;
}

std::optional<std::string> full_name_of(IPackage* package) {
  windows::ComPtr<IPackageId> id;
  if (package == nullptr || FAILED(package->get_Id(id.put())) || !id) return std::nullopt;
  return text_of(id.get(), &IPackageId::get_FullName);
}

std::optional<std::string> resolved(const DescriptionResolver& resolve, const std::optional<std::string>& text,
                                    const std::optional<std::string>& full_name) {
  if (!text) return std::nullopt;
  std::optional<std::string_view> package;
  if (full_name) package = *full_name;
  return resolve(*text, package);
}

std::optional<std::string> display_description(const DescriptionResolver& resolve, IAppDisplayInfo* info,
                                               const std::optional<std::string>& full_name) {
  return resolved(resolve, text_of(info, &IAppDisplayInfo::get_Description), full_name);
}

std::optional<std::string> describe_from_app_info(std::string_view aumid, const DescriptionResolver& resolve) {
  windows::ComPtr<IAppInfo> app;
  if (!app_info(aumid, app)) return std::nullopt;
  windows::ComPtr<IPackage> package;
  package_of(app.get(), package);
  const auto full_name = full_name_of(package.get());
  windows::ComPtr<IAppDisplayInfo> info;
  if (SUCCEEDED(app->get_DisplayInfo(info.put())) && info) {
    if (auto text = display_description(resolve, info.get(), full_name)) return text;
  }
  windows::ComPtr<IPackage2> package2;
  if (!query(package.get(), kIPackage2, package2)) return std::nullopt;
  return resolved(resolve, text_of(package2.get(), &IPackage2::get_Description), full_name);
}

// Calls `visit` (package, entry) for the app list entries of the main and optional packages
// installed for the current user (the search over all users needs administrative rights), in the
// package manager's order, until it returns false. A package whose entries
// cannot be had is passed over; a failing step of the package iterator ends the walk.
template <class Visit>
void walk_package_entries(Visit visit) {
  windows::ComPtr<IInspectable> manager;
  const HString name(L"Windows.Management.Deployment.PackageManager");
  if (FAILED(RoActivateInstance(name.get(), manager.put())) || !manager) return;
  windows::ComPtr<IPackageManager2> manager2;
  windows::ComPtr<IIterable<IPackage>> packages;
  windows::ComPtr<IIterator<IPackage>> it;
  if (!query(manager.get(), kIPackageManager2, manager2) ||
      FAILED(manager2->FindPackagesByUserSecurityIdWithPackageTypes(nullptr, kMainAndOptionalPackages,
                                                                    packages.put())) ||
      !packages ||
      FAILED(packages->First(it.put())) || !it) {
    return;
  }
  boolean has = false;
  for (HRESULT hr = it->get_HasCurrent(&has); SUCCEEDED(hr) && has; hr = it->MoveNext(&has)) {
    windows::ComPtr<IPackage> package;
    if (FAILED(it->get_Current(package.put())) || !package) continue;
    windows::ComPtr<IPackage8> package8;
    windows::ComPtr<IVectorView<IAppListEntry>> entries;
    UINT32 count = 0;
    if (!query(package.get(), kIPackage8, package8) || FAILED(package8->GetAppListEntries(entries.put())) ||
        !entries || FAILED(entries->get_Size(&count))) {
      continue;
    }
    for (UINT32 i = 0; i < count; ++i) {
      windows::ComPtr<IAppListEntry> entry;
      if (FAILED(entries->GetAt(i, entry.put())) || !entry) continue;
      if (!visit(package.get(), entry.get())) return;
    }
  }
}

std::optional<std::string> app_user_model_id_of(IAppListEntry* entry) {
  windows::ComPtr<IAppListEntry2> entry2;
  if (!query(entry, kIAppListEntry2, entry2)) return std::nullopt;
  return text_of(entry2.get(), &IAppListEntry2::get_AppUserModelId);
}

// The first app list entry with the ID among the installed packages; its description.
std::optional<std::string> describe_from_package_search(std::string_view aumid, const DescriptionResolver& resolve) {
  std::optional<std::string> description;
  walk_package_entries([&](IPackage* package, IAppListEntry* entry) {
    const auto id = app_user_model_id_of(entry);
    if (!id || !equals_ignore_ascii_case(*id, aumid)) return true;
    windows::ComPtr<IAppDisplayInfo> info;
    if (SUCCEEDED(entry->get_DisplayInfo(info.put())) && info) {
      description = display_description(resolve, info.get(), full_name_of(package));
    }
    return false;
  });
  return description;
}

}  // namespace

std::optional<std::string> shell_indirect_string(std::string_view source) {
  const std::wstring wide = windows::wide_from_utf8(source);
  std::wstring buffer(kIndirectStringUnits, L'\0');
  if (FAILED(SHLoadIndirectString(wide.c_str(), buffer.data(), static_cast<UINT>(buffer.size()), nullptr))) {
    return std::nullopt;
  }
  buffer.resize(buffer.find(L'\0') == std::wstring::npos ? buffer.size() : buffer.find(L'\0'));
  return windows::utf8_from_wide(buffer);
}

std::optional<std::string> describe_store_app(std::string_view app_user_model_id, const DescriptionResolver& resolve) {
  windows::ComApartment com;
  if (!com.ok()) return std::nullopt;
  if (auto text = describe_from_app_info(app_user_model_id, resolve)) return text;
  return describe_from_package_search(app_user_model_id, resolve);
}

std::vector<PackageAppEntry> list_package_app_entries() {
  std::vector<PackageAppEntry> out;
  windows::ComApartment com;
  if (!com.ok()) return out;
  walk_package_entries([&](IPackage* package, IAppListEntry* entry) {
    windows::ComPtr<IAppDisplayInfo> info;
    if (FAILED(entry->get_DisplayInfo(info.put())) || !info) return true;
    auto aumid = app_user_model_id_of(entry);
    auto title = text_of(info.get(), &IAppDisplayInfo::get_DisplayName);
    if (!aumid || !title || aumid->empty() || is_blank(*title)) return true;
    PackageAppEntry e;
    windows::ComPtr<IPackageId> id;
    if (SUCCEEDED(package->get_Id(id.put())) && id) {
      e.full_name = text_of(id.get(), &IPackageId::get_FullName);
      e.identity_name = text_of(id.get(), &IPackageId::get_Name);
    }
    e.app_user_model_id = std::move(*aumid);
    e.display_name = std::move(*title);
    out.push_back(std::move(e));
    return true;
  });
  return out;
}

std::optional<std::filesystem::path> store_package_install_path(std::string_view app_user_model_id) {
  windows::ComApartment com;
  if (!com.ok()) return std::nullopt;
  windows::ComPtr<IAppInfo> app;
  windows::ComPtr<IPackage> package;
  windows::ComPtr<IInspectable> folder;
  windows::ComPtr<IStorageItem> item;
  if (!app_info(app_user_model_id, app) || !package_of(app.get(), package) ||
      FAILED(package->get_InstalledLocation(folder.put())) || !query(folder.get(), kIStorageItem, item)) {
    return std::nullopt;
  }
  HString path;
  if (FAILED(item->get_Path(path.put()))) return std::nullopt;
  UINT32 n = 0;
  const wchar_t* raw = WindowsGetStringRawBuffer(path.get(), &n);
  if (raw == nullptr || is_blank(path.text())) return std::nullopt;
  return std::filesystem::path(std::wstring(raw, n));
}

}  // namespace vemra::platform::windows_desktop
