// Links for tests: a folder link is a symbolic link on Linux and a junction on Windows (which
// needs no privilege); a file link is a symbolic link on both. False when the system refuses
// (wine makes neither).
#pragma once

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>
#endif

namespace vemra::test {

#if defined(_WIN32)
inline bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  const std::wstring print = std::filesystem::absolute(target, ec).wstring();
  if (ec || !CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + print;
  // The mount-point form of REPARSE_DATA_BUFFER: tag, lengths, then both names, each ended by NUL.
  struct Header {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
  };
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(Header) + names, 0);
  Header header{IO_REPARSE_TAG_MOUNT_POINT,
                static_cast<WORD>(8 + names),
                0,
                0,
                static_cast<WORD>(substitute.size() * sizeof(wchar_t)),
                static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)),
                static_cast<WORD>(print.size() * sizeof(wchar_t))};
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(), substitute.size() * sizeof(wchar_t));
  std::memcpy(buffer.data() + sizeof header + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              print.size() * sizeof(wchar_t));
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(h);
  if (!ok) RemoveDirectoryW(link.c_str());
  return ok;
}
#endif

inline bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
#if defined(_WIN32)
  return make_junction(target, link);
#else
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
#endif
}

inline bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
#if defined(_WIN32)
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) return false;
  // Some systems answer success without making a link.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
#endif
}

}  // namespace vemra::test
