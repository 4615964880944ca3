#include "platform/win_util.h"

#include <vector>

#include <objbase.h>

#include "utils/native_path.h"
#include "utils/text.h"

namespace vemra::windows {

std::wstring wide_from_utf8(std::string_view utf8) { return path_from_utf8(utf8).native(); }

std::string utf8_from_wide(std::wstring_view wide) {
  return path_text(std::filesystem::path(std::wstring(wide)));
}

namespace {

std::string system_text(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = utf8_from_wide(std::wstring_view(buffer, n));
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

bool is_hresult_failure(std::uint32_t code) { return (code & 0x80000000u) != 0; }

}  // namespace

std::string hex_code(std::uint32_t code) { return "0x" + ascii_upper(hex_of_value(code, 8)); }

std::string windows_error_text(std::uint32_t code) {
  std::string text = system_text(code);
  if (!text.empty()) return text;
  return "Windows error " + (is_hresult_failure(code) ? hex_code(code) : std::to_string(code));
}

std::string hresult_text(HRESULT hr) {
  const auto code = static_cast<std::uint32_t>(hr);
  const std::string text = system_text(code);
  if (text.empty()) return "HRESULT " + hex_code(code);
  return text + " (" + hex_code(code) + ")";
}

Error windows_error(std::string_view context, std::uint32_t code) {
  return Error(std::string(context) + ": " + windows_error_text(code) + " (os error " + std::to_string(code) + ")");
}

Error last_windows_error(std::string_view context) { return windows_error(context, GetLastError()); }

Error com_error(std::string_view context, HRESULT hr) {
  return Error(std::string(context), Error("COM error " + hex_code(static_cast<std::uint32_t>(hr))));
}

ComApartment::ComApartment()
    : ApartmentScope(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), CoUninitialize) {}


std::wstring current_program_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (buffer.size() <= 32768) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace vemra::windows
