#include "platform/windows/windows_discovery_p.h"

#include <cstdlib>
#include <system_error>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <propkey.h>
#include <shobjidl.h>
#include <wlanapi.h>
#include <cwchar>

#include "platform/win_util.h"
#include "utils/guid.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/unicode.h"
#include "utils/url/url.h"
#include "utils/utf8.h"

namespace vemra::platform::windows_desktop {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out = vemra::percent_decode(text);
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start) out.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool is_drive(std::string_view segment) {
  return segment.size() == 2 && ((segment[0] >= 'A' && segment[0] <= 'Z') || (segment[0] >= 'a' && segment[0] <= 'z')) &&
         segment[1] == ':';
}

std::wstring long_path_of(const std::wstring& path) {
  std::wstring buffer(260, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return path;
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.assign(n, L'\0');  // too small: n is the size needed
  }
  return path;
}

std::optional<std::wstring> final_path_of(const std::wstring& path) {
  windows::OwnedHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  std::wstring buffer(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  if (n >= buffer.size()) {
    buffer.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= buffer.size()) return std::nullopt;
  return buffer.substr(0, n);
}

}  // namespace

std::optional<std::string> windows_path_of_file_url(std::string_view text) {
  // The browsers' parser settles the spellings: "file://C:/x" has the drive as its path, "C|" is
  // "C:", "localhost" is no host, and ".." stops at the drive.
  const auto url = parse_url(text);
  if (!url || url->scheme != "file") return std::nullopt;
  std::vector<std::string> names;
  for (auto segment : split_segments(url->path)) {
    auto decoded = percent_decode(segment);
    if (!decoded) return std::nullopt;
    names.push_back(std::move(*decoded));
  }
  std::string out;
  if (!url->host.empty()) {
    out = "\\\\" + url->host;
  } else {
    if (names.empty() || !is_drive(names.front())) return std::nullopt;
    out = names.front();
    names.erase(names.begin());
    if (names.empty()) out += '\\';
  }
  for (const auto& name : names) out += "\\" + name;
  return out;
}

std::string windows_canonical_file_path(std::string_view path) {
  if (is_valid_utf8(path) && path.starts_with("shell:pidl64:")) return std::string(path);
  std::string text = utf8_lossy(path);
  if (auto local = windows_path_of_file_url(trim_view(text))) text = *local;
  if (text.find('~') != std::string::npos) {
    text = windows::utf8_from_wide(long_path_of(windows::wide_from_utf8(text)));
  }
  if (std::getenv("VEMRA_RESOLVE_LINKS") != nullptr) {
    if (auto final_path = final_path_of(windows::wide_from_utf8(trim_view(text)))) {
      text = windows::utf8_from_wide(*final_path);
    }
  }
  std::string t(trim_view(text));
  for (char& c : t) {
    if (c == '/') c = '\\';
  }
  const bool unc = t.starts_with("\\\\");
  std::vector<std::string_view> kept;
  for (auto piece : split_segments(t)) {
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (piece != ".") {
      kept.push_back(piece);
    }
  }
  std::string out = unc ? "\\\\" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\\';
    out += kept[i];
  }
  return unicode_lower(out);
}

std::optional<std::vector<ListedEntry>> list_folder(const fs::path& folder) {
  WIN32_FIND_DATAW data{};
  const fs::path pattern = folder / L"*";
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<ListedEntry> out;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back(ListedEntry{folder / fs::path(std::wstring(name)), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                              (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

std::optional<ShellLinkFields> read_shell_link_resolved(const fs::path& file) {
  constexpr int kUnits = 32768;
  windows::ComApartment com;
  if (!com.ok()) return std::nullopt;
  windows::ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) || !link) {
    return std::nullopt;
  }
  windows::ComPtr<IPersistFile> persist;
  if (FAILED(link->QueryInterface(IID_IPersistFile, persist.put_void())) || !persist ||
      FAILED(persist->Load(file.c_str(), STGM_READ)) ||
      // No search and no link tracking: for a moved or missing target those take up to 3 s per
      // link on the search worker; such a link falls back to its own structure instead.
      FAILED(link->Resolve(nullptr, SLR_NO_UI | SLR_NOUPDATE | SLR_NOSEARCH | SLR_NOTRACK))) {
    return std::nullopt;
  }
  std::vector<wchar_t> buffer(kUnits, L'\0');
  auto text = [&] { return std::wstring(buffer.data(), wcsnlen(buffer.data(), buffer.size())); };
  ShellLinkFields fields;
  if (FAILED(link->GetPath(buffer.data(), kUnits, nullptr, SLGP_RAWPATH)) || text().empty()) return std::nullopt;
  fields.target = text();
  buffer.assign(kUnits, L'\0');
  if (FAILED(link->GetArguments(buffer.data(), kUnits))) return std::nullopt;
  fields.arguments = text();
  buffer.assign(kUnits, L'\0');
  if (FAILED(link->GetWorkingDirectory(buffer.data(), kUnits))) return std::nullopt;
  fields.working_directory = text();
  buffer.assign(kUnits, L'\0');
  int index = 0;
  if (SUCCEEDED(link->GetIconLocation(buffer.data(), kUnits, &index))) {
    fields.icon_location = text();
    fields.icon_index = index;
  }
  return fields;
}

std::optional<std::string> read_registry_string(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size < 2) return std::nullopt;
  std::wstring buffer((size + 1) / 2, L'\0');
  DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  buffer.resize(std::min<std::size_t>(buffer.size(), (read + 1) / 2));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  return utf8_from_path(fs::path(buffer));
}

std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view subkey, std::string_view name) {
  HKEY root = HKEY_LOCAL_MACHINE;
  if (hive == RegistryHive::CurrentUser) root = HKEY_CURRENT_USER;
  if (hive == RegistryHive::ClassesRoot) root = HKEY_CLASSES_ROOT;
  windows::RegistryKey key;
  if (RegOpenKeyExW(root, windows::wide_from_utf8(subkey).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return read_registry_string(key.get(), windows::wide_from_utf8(name).c_str());
}

std::optional<std::uint8_t> battery_flag() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return std::nullopt;
  return status.BatteryFlag;
}

std::optional<std::vector<RawInputDeviceFacts>> raw_input_devices() {
  UINT count = 0;
  if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) return std::nullopt;
  std::vector<RAWINPUTDEVICELIST> list(count);
  if (count > 0) {
    const UINT got = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (got == static_cast<UINT>(-1)) return std::nullopt;
    list.resize(got);
  }
  std::vector<RawInputDeviceFacts> out;
  for (const RAWINPUTDEVICELIST& device : list) {
    RawInputDeviceFacts facts;
    facts.hid = device.dwType == RIM_TYPEHID;
    if (facts.hid) {
      RID_DEVICE_INFO info{};
      info.cbSize = sizeof info;
      UINT size = sizeof info;
      if (GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICEINFO, &info, &size) != static_cast<UINT>(-1)) {
        facts.info_read = true;
        facts.info_hid = info.dwType == RIM_TYPEHID;
        facts.usage_page = info.hid.usUsagePage;
        facts.usage = info.hid.usUsage;
      }
    }
    out.push_back(facts);
  }
  return out;
}

std::optional<std::size_t> wlan_interface_count() {
  DWORD version = 0;
  HANDLE client = nullptr;
  if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) return std::nullopt;
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  std::optional<std::size_t> count;
  if (WlanEnumInterfaces(client, nullptr, &list) == ERROR_SUCCESS && list != nullptr) count = list->dwNumberOfItems;
  if (list != nullptr) WlanFreeMemory(list);
  WlanCloseHandle(client, nullptr);
  return count;
}

std::optional<GUID> parse_guid_text(std::string_view text) {
  const auto parsed = ::vemra::parse_guid_text(text);
  if (!parsed) return std::nullopt;
  GUID guid{};
  guid.Data1 = parsed->data1;
  guid.Data2 = parsed->data2;
  guid.Data3 = parsed->data3;
  for (std::size_t i = 0; i < parsed->data4.size(); ++i) guid.Data4[i] = parsed->data4[i];
  return guid;
}

std::optional<std::string> control_panel_class_name(std::string_view parsing_name) {
  const auto open = parsing_name.rfind("::{");
  if (open == std::string_view::npos || open < 3 || parsing_name.substr(open - 3, 3) != "\\0\\") return std::nullopt;
  const auto close = parsing_name.find('}', open + 3);
  if (close != parsing_name.size() - 1) return std::nullopt;
  const std::string_view braced = parsing_name.substr(open + 2);
  if (!parse_guid_text(braced.substr(1, braced.size() - 2))) return std::nullopt;
  windows::RegistryKey key;
  const std::wstring path = L"CLSID\\" + windows::wide_from_utf8(braced);
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
  auto value = read_registry_string(key.get(), L"System.ApplicationName");
  if (!value || is_blank(*value)) return std::nullopt;
  return value;
}

std::optional<fs::path> known_folder_of_guid(std::string_view guid_text) {
  const auto guid = parse_guid_text(guid_text);
  if (!guid) return std::nullopt;
  PWSTR text = nullptr;
  std::optional<fs::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(*guid, 0, nullptr, &text)) && text != nullptr) folder = fs::path(text);
  CoTaskMemFree(text);
  return folder;
}

std::string shell_id_list_target(const std::vector<std::uint8_t>& id_list) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out = "shell:pidl64:";
  std::size_t i = 0;
  for (; i + 3 <= id_list.size(); i += 3) {
    const std::uint32_t v = (id_list[i] << 16) | (id_list[i + 1] << 8) | id_list[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 0x3F];
  }
  if (const std::size_t rest = id_list.size() - i; rest > 0) {
    const std::uint32_t v = (id_list[i] << 16) | (rest == 2 ? id_list[i + 1] << 8 : 0);
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    if (rest == 2) out += kAlphabet[(v >> 6) & 0x3F];
  }
  return out;
}

namespace {

std::optional<std::string> display_name(IShellFolder* folder, PCUITEMID_CHILD child, SHGDNF flags) {
  STRRET ret{};
  if (FAILED(folder->GetDisplayNameOf(child, flags, &ret))) return std::nullopt;
  wchar_t buffer[1024] = {};
  if (FAILED(StrRetToBufW(&ret, child, buffer, 1024))) return std::nullopt;
  return windows::utf8_from_wide(buffer);
}

// A string property of a shell item; nothing for a failure or a blank text.
std::optional<std::string> item_string(IShellItem* item, const PROPERTYKEY& key) {
  if (item == nullptr) return std::nullopt;
  windows::ComPtr<IShellItem2> item2;
  if (FAILED(item->QueryInterface(IID_IShellItem2, item2.put_void())) || !item2) return std::nullopt;
  PWSTR text = nullptr;
  if (FAILED(item2->GetString(key, &text)) || text == nullptr) return std::nullopt;
  auto value = utf8_from_path(fs::path(text));
  CoTaskMemFree(text);
  if (!value || is_blank(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::vector<ShellFolderEntry> walk_shell_folder(std::string_view folder_path,
                                                const std::function<void(std::string_view)>& trace) {
  auto say = [&](std::string_view message) {
    if (trace) trace(message);
  };
  std::vector<ShellFolderEntry> out;
  windows::ComApartment com;
  if (!com.ok()) {
    say("Control Panel skipped: COM initialization failed");
    return out;
  }
  PIDLIST_ABSOLUTE folder_list = nullptr;
  const std::wstring wide = windows::wide_from_utf8(folder_path);
  if (FAILED(SHParseDisplayName(wide.c_str(), nullptr, &folder_list, 0, nullptr)) || folder_list == nullptr) {
    say("Control Panel parse failed");
    return out;
  }
  windows::ComPtr<IShellFolder> desktop;
  windows::ComPtr<IShellFolder> folder;
  windows::ComPtr<IEnumIDList> children;
  if (SUCCEEDED(SHGetDesktopFolder(desktop.put())) && desktop &&
      SUCCEEDED(desktop->BindToObject(folder_list, nullptr, IID_IShellFolder, folder.put_void())) && folder) {
    const HRESULT hr = folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, children.put());
    if (FAILED(hr)) {
      say("Control Panel enumeration failed: HRESULT(" + windows::hex_code(static_cast<std::uint32_t>(hr)) + ")");
    }
  }
  PITEMID_CHILD child = nullptr;
  ULONG fetched = 0;
  while (children && children->Next(1, &child, &fetched) == S_OK && fetched == 1 && child != nullptr) {
    ShellFolderEntry entry;
    entry.title = display_name(folder.get(), child, SHGDN_NORMAL);
    entry.parsing_name = display_name(folder.get(), child, SHGDN_FORPARSING);
    PIDLIST_ABSOLUTE combined = ILCombine(folder_list, child);
    // The item from the absolute list is the one SHCreateItemWithParent makes; wine has only this.
    windows::ComPtr<IShellItem> item;
    if (combined == nullptr || FAILED(SHCreateItemFromIDList(combined, IID_IShellItem, item.put_void()))) item.reset();
    entry.canonical_name = item_string(item.get(), PKEY_ApplicationName);
    if (!entry.canonical_name && entry.parsing_name) {
      windows::ComPtr<IShellItem> by_name;
      const std::wstring name = windows::wide_from_utf8(*entry.parsing_name);
      if (SUCCEEDED(SHCreateItemFromParsingName(name.c_str(), nullptr, IID_IShellItem, by_name.put_void()))) {
        entry.canonical_name = item_string(by_name.get(), PKEY_ApplicationName);
      }
    }
    if (!entry.canonical_name && entry.parsing_name) entry.canonical_name = control_panel_class_name(*entry.parsing_name);
    if (combined != nullptr) {
      const UINT size = ILGetSize(combined);
      if (size >= 3 && size <= 65536) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(combined);
        entry.pidl_path = shell_id_list_target(std::vector<std::uint8_t>(bytes, bytes + size));
      }
      ILFree(combined);
    }
    entry.keywords = item_string(item.get(), PKEY_Keywords);
    SFGAOF attributes = SFGAO_FILESYSTEM;
    PCUITEMID_CHILD children_of[] = {child};
    if (item && SUCCEEDED(folder->GetAttributesOf(1, children_of, &attributes)) && (attributes & SFGAO_FILESYSTEM) != 0) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr) {
        entry.file_system_path = utf8_from_path(fs::path(path));
      }
      CoTaskMemFree(path);
    }
    CoTaskMemFree(child);
    child = nullptr;
    out.push_back(std::move(entry));
  }
  CoTaskMemFree(folder_list);
  return out;
}

}  // namespace vemra::platform::windows_desktop
