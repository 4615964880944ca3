#include <windows.h>
#include <shobjidl.h>

#include "platform/folder_picker.h"
#include "platform/win_util.h"

namespace vemra::platform {

Result<std::optional<std::string>> pick_folder(std::optional<std::uint64_t> owner_window) {
  windows::ComApartment com;
  if (!com.ok()) return windows::com_error("initialize folder picker COM", com.result());
  windows::ComPtr<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.put_void());
  if (FAILED(hr) || !dialog) return windows::com_error("create folder picker", hr);
  FILEOPENDIALOGOPTIONS options = 0;
  hr = dialog->GetOptions(&options);
  if (FAILED(hr)) return windows::com_error("read folder picker options", hr);
  hr = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (FAILED(hr)) return windows::com_error("set folder picker options", hr);
  const HWND owner = owner_window ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*owner_window)) : nullptr;
  hr = dialog->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return windows::com_error("show folder picker", hr);
  windows::ComPtr<IShellItem> item;
  hr = dialog->GetResult(item.put());
  if (FAILED(hr) || !item) return windows::com_error("read selected folder", hr);
  PWSTR path = nullptr;
  hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(hr) || path == nullptr) return windows::com_error("read selected folder path", hr);
  std::string text = windows::utf8_from_wide(path);
  CoTaskMemFree(path);
  return std::optional<std::string>(std::move(text));
}

}  // namespace vemra::platform
