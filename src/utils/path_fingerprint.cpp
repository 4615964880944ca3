#include "utils/path_fingerprint.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "utils/fnv1a.h"
#include "utils/native_path.h"
#include "utils/utf8.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace vemra {

namespace fs = std::filesystem;

namespace {

void feed(std::uint64_t& hash, const void* data, std::size_t n) {
  hash = fnv1a_add(hash, std::string_view(static_cast<const char*>(data), n));
}

void feed_le(std::uint64_t& hash, std::uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  feed(hash, b, 8);
}

// Nanoseconds since 1970 as a 16-byte little-endian count; times before 1970 count as 0.
void feed_time_ns(std::uint64_t& hash, long long seconds, long long nanos) {
  __extension__ typedef unsigned __int128 u128;
  u128 ns = 0;
  if (seconds >= 0) ns = static_cast<u128>(seconds) * 1000000000u + static_cast<u128>(nanos);
  feed_le(hash, static_cast<std::uint64_t>(ns));
  feed_le(hash, static_cast<std::uint64_t>(ns >> 64));
}

struct Meta {
  std::uint64_t size = 0;
  long long seconds = 0;
  long long nanos = 0;
  bool walk = false;  // a real folder, not a link
};

std::optional<Meta> read_meta(const fs::path& p) {
#if defined(_WIN32)
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  Meta m;
  m.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  std::uint64_t ticks = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  constexpr std::uint64_t kEpochTicks = 0x19DB1DED53E8000ULL;  // 1601 to 1970 in 100 ns steps
  if (ticks >= kEpochTicks) {
    std::uint64_t since = ticks - kEpochTicks;
    m.seconds = static_cast<long long>(since / 10000000u);
    m.nanos = static_cast<long long>(since % 10000000u) * 100;
  } else {
    m.seconds = -1;
  }
  m.walk = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  return m;
#else
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return std::nullopt;
  Meta m;
  m.size = static_cast<std::uint64_t>(st.st_size);
  m.seconds = st.st_mtim.tv_sec;
  m.nanos = st.st_mtim.tv_nsec;
  m.walk = S_ISDIR(st.st_mode);  // lstat: a link to a folder is a link, never followed
  return m;
#endif
}

std::optional<std::vector<fs::path>> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
#if defined(_WIN32)
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((folder / L"*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") out.push_back(folder / name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
#else
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") out.push_back(folder / std::string(name));
  }
  closedir(dir);
#endif
  return out;
}

}  // namespace

std::vector<fs::path> collect_walk_entries(const fs::path& folder) {
  return list_folder(folder).value_or(std::vector<fs::path>{});
}

void hash_path_tree(const fs::path& root, std::uint64_t& hash) {
  // Walked with an explicit stack, so a very deep tree cannot exhaust the thread's stack; the
  // bytes fed are those of a depth-first walk in sorted order.
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    fs::path path = std::move(pending.back());
    pending.pop_back();
    std::string text = path_text(path);
    feed(hash, text.data(), text.size());
    std::optional<Meta> meta = read_meta(path);
    if (!meta) {
      const unsigned char zero = 0;
      feed(hash, &zero, 1);
      continue;
    }
    feed_le(hash, meta->size);
    feed_time_ns(hash, meta->seconds, meta->nanos);
    if (!meta->walk) continue;
    std::optional<std::vector<fs::path>> entries = list_folder(path);
    if (!entries) continue;
    // Entries share their folder, so comparing their names in byte order sorts the full paths
    // component by component.
    std::sort(entries->begin(), entries->end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().native() < b.filename().native();
    });
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) pending.push_back(std::move(*it));
  }
}

std::uint64_t fingerprint_path_list(const std::vector<fs::path>& paths) {
  std::uint64_t hash = kFnv1aOffsetBasis;
  for (const fs::path& p : paths) hash_path_tree(p, hash);
  return hash;
}

}  // namespace vemra
