// File access for readers that must not be led astray: what a path names (following links), the
// path with every link, junction and mount point resolved, reading a regular file through the
// handle that was checked, creating a file only under a free name, and folder listings that
// report links as links. One interface; POSIX calls on Linux, Win32 calls on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra {

enum class FileKind { Regular, Folder, Other };

struct FileFacts {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
};

// What `path` names, links followed. None when it, or a folder on its way, does not exist; other
// failures are errors.
Result<std::optional<FileFacts>> file_facts(const std::filesystem::path& path);

// The path as the system resolves it: absolute, every link, junction and mount point followed.
// On Windows it is in the drive-letter or UNC form (no "\\?\" prefix) with the names' own case.
Result<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// resolved_path of the longest leading part of `path` that exists, the rest appended as it is
// (normalised).
Result<std::filesystem::path> weakly_resolved_path(const std::filesystem::path& path);

// Whether `path` itself is a symbolic link, or on Windows a junction or other reparse point,
// dangling or not.
bool is_link(const std::filesystem::path& path);

// Whether the resolved `path` lies below the resolved `folder` (the folder itself does not).
bool is_below_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// A file opened for reading: the facts and the resolved path are those of the open file itself,
// so a link changed after the open cannot change what is read. Closed when it goes.
class OpenedFile {
 public:
  OpenedFile(int fd, FileFacts facts, std::filesystem::path resolved)
      : fd_(fd), facts_(facts), resolved_(std::move(resolved)) {}
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&&) = delete;
  OpenedFile(const OpenedFile&) = delete;
  ~OpenedFile();

  const FileFacts& facts() const { return facts_; }
  const std::filesystem::path& resolved() const { return resolved_; }
  // Reads to the end with `read_to_end_limited`, which closes the file.
  Result<std::string> read_limited(std::size_t limit) &&;

 private:
  int fd_;
  FileFacts facts_;
  std::filesystem::path resolved_;
};

// Opens `path` for reading without waiting for a FIFO's writer, sharing read, write and delete
// on Windows. Folders open too (their facts say so); reading one fails.
Result<OpenedFile> open_for_reading(const std::filesystem::path& path);

// Creates `path` as a new file holding `bytes`. False when it cannot be created, in particular
// when any entry of that name exists (a link too, dangling or not: nothing is written through
// one). A failed write removes the file and is an error.
Result<bool> create_new_file(const std::filesystem::path& path, std::string_view bytes);

struct FolderEntry {
  std::filesystem::path name;
  // False for a symbolic link or junction, also one that points to a folder.
  bool is_dir = false;
  // As the listing reports it, without opening the entry.
  std::int64_t size = 0;
};

// At most `max_entries` entries of `folder` in listing order, "." and ".." left out. None when
// the folder does not exist; a file in its place is the system's error.
Result<std::optional<std::vector<FolderEntry>>> list_folder(const std::filesystem::path& folder,
                                                           std::size_t max_entries);

}  // namespace vemra
