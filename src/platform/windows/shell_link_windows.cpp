#include "platform/windows/shell_link_windows.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/desktop_shortcut.h"
#include "platform/win_util.h"
#include "utils/native_path.h"

namespace vemra::platform {
namespace windows_desktop {
namespace fs = std::filesystem;

namespace {

// The link buffers hold at most this many units (the shell's limit for link strings).
constexpr int kLinkTextUnits = 32768;

std::wstring text_of(const std::vector<wchar_t>& buffer) {
  std::size_t n = 0;
  while (n < buffer.size() && buffer[n] != L'\0') ++n;
  return std::wstring(buffer.data(), n);
}

}  // namespace

Result<ShellLinkFields> read_shell_link(const fs::path& file) {
  windows::ComApartment com;
  if (!com.ok()) return windows::com_error("could not initialize Windows COM", com.result());
  windows::ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(hr) || !link) return windows::com_error("could not create a Windows shortcut", hr);
  windows::ComPtr<IPersistFile> persist;
  hr = link->QueryInterface(IID_IPersistFile, persist.put_void());
  if (FAILED(hr) || !persist) return windows::com_error("could not read the Windows shortcut", hr);
  hr = persist->Load(file.c_str(), STGM_READ);
  if (FAILED(hr)) return windows::com_error("could not read the Windows shortcut " + path_text(file), hr);

  ShellLinkFields fields;
  std::vector<wchar_t> buffer(kLinkTextUnits, L'\0');
  // Raw path: environment references stay as written; the reader of the record expands them.
  if (SUCCEEDED(link->GetPath(buffer.data(), kLinkTextUnits, nullptr, SLGP_RAWPATH))) fields.target = text_of(buffer);
  buffer.assign(kLinkTextUnits, L'\0');
  if (SUCCEEDED(link->GetArguments(buffer.data(), kLinkTextUnits))) fields.arguments = text_of(buffer);
  buffer.assign(kLinkTextUnits, L'\0');
  if (SUCCEEDED(link->GetWorkingDirectory(buffer.data(), kLinkTextUnits))) fields.working_directory = text_of(buffer);
  buffer.assign(kLinkTextUnits, L'\0');
  if (SUCCEEDED(link->GetDescription(buffer.data(), kLinkTextUnits))) fields.description = text_of(buffer);
  buffer.assign(kLinkTextUnits, L'\0');
  int index = 0;
  if (SUCCEEDED(link->GetIconLocation(buffer.data(), kLinkTextUnits, &index))) {
    fields.icon_location = text_of(buffer);
    fields.icon_index = index;
  }
  return fields;
}

Status write_shell_link(const fs::path& file, const ShellLinkFields& fields) {
  windows::ComApartment com;
  if (!com.ok()) return windows::com_error("could not initialize Windows COM", com.result());
  windows::ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(hr) || !link) return windows::com_error("could not create a Windows shortcut", hr);
  if (FAILED(link->SetPath(fields.target.c_str()))) {
    return Error("could not set shortcut target to " + path_text(fields.target));
  }
  if (!fields.arguments.empty() && FAILED(link->SetArguments(fields.arguments.c_str()))) {
    return Error("could not set shortcut arguments");
  }
  if (!fields.working_directory.empty() && FAILED(link->SetWorkingDirectory(fields.working_directory.c_str()))) {
    return Error("could not set shortcut working directory");
  }
  if (!fields.description.empty() && FAILED(link->SetDescription(fields.description.c_str()))) {
    return Error("could not set shortcut description");
  }
  if (!fields.icon_location.empty() && FAILED(link->SetIconLocation(fields.icon_location.c_str(), fields.icon_index))) {
    return Error("could not set shortcut icon");
  }
  windows::ComPtr<IPersistFile> persist;
  hr = link->QueryInterface(IID_IPersistFile, persist.put_void());
  if (FAILED(hr) || !persist) return windows::com_error("could not save the Windows shortcut", hr);
  hr = persist->Save(file.c_str(), TRUE);
  if (FAILED(hr)) return windows::com_error("could not save the Vemra desktop shortcut", hr);
  return {};
}

std::optional<fs::path> windows_desktop_folder() {
  PWSTR text = nullptr;
  std::optional<fs::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &text)) && text != nullptr) folder = fs::path(text);
  CoTaskMemFree(text);
  if (folder) return folder;
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
    return fs::path(profile) / L"Desktop";
  }
  return std::nullopt;
}

}  // namespace windows_desktop

Result<bool> create_desktop_shortcut(const std::filesystem::path& executable) {
  namespace fs = std::filesystem;
  namespace wd = windows_desktop;
  const auto desktop = wd::windows_desktop_folder();
  if (!desktop) return Error("could not locate the Desktop folder");
  std::error_code ec;
  fs::create_directories(*desktop, ec);
  if (ec) return Error("could not create the Desktop folder", Error::from_errno(ec.value()));
  const std::string exe_text = path_text(executable);
  const std::string form = shortcut_target_comparison_form(exe_text);
  const ShortcutTargetReader reader = [](const fs::path& file) -> std::optional<std::string> {
    auto link = wd::read_shell_link(file);
    if (!link.ok() || link->target.empty()) return std::nullopt;
    return path_text(link->target);
  };
  std::optional<fs::path> free_path;
  for (int n = 1; n <= kMaxDesktopShortcutNumber && !free_path; ++n) {
    const auto candidate = desktop_shortcut_candidate(*desktop, form, n, reader, ".lnk");
    if (candidate.kind == ShortcutCandidateKind::SameTarget) return false;
    if (candidate.kind == ShortcutCandidateKind::Free) free_path = candidate.path;
  }
  if (!free_path) return Error("could not find an available Vemra shortcut name");
  const fs::path target = path_from_utf8(strip_verbatim_prefix(exe_text));
  if (!target.has_parent_path()) return Error("Vemra executable has no parent folder");
  wd::ShellLinkFields fields;
  fields.target = target;
  fields.working_directory = target.parent_path();
  fields.description = L"Vemra desktop launcher";
  fields.icon_location = target;
  VEMRA_TRY(wd::write_shell_link(*free_path, fields));
  return true;
}

}  // namespace vemra::platform
