#include "updates/update_apply.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updates/process.h"

namespace vemra::updates {
namespace fs = std::filesystem;

namespace {

// Gives the package the target's permission bits (a new target: rwxr-xr-x), flushes it, renames
// it over the target and flushes the folder, so the replacement survives a power cut.
Status replace_with_package(const fs::path& staged, const fs::path& target) {
  struct stat target_stat {};
  const mode_t mode = stat(target.c_str(), &target_stat) == 0 ? (target_stat.st_mode & 07777) : 0755;
  if (chmod(staged.c_str(), mode) != 0) return Error::from_errno(errno);
  const int fd = open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::from_errno(errno);
  const bool synced = fsync(fd) == 0;
  const int sync_error = errno;
  close(fd);
  if (!synced) return Error::from_errno(sync_error);
  if (rename(staged.c_str(), target.c_str()) != 0) return Error::from_errno(errno);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace

const ApplyUpdateTexts& application_apply_texts() {
  static const ApplyUpdateTexts t{"missing parent process ID for update",
                                  "missing update staging path",
                                  "missing Vemra executable path",
                                  "the verified update package is missing",
                                  "could not replace vemra with the verified update",
                                  false,
                                  "restart Vemra after updating",
                                  true};
  return t;
}

const ApplyUpdateTexts& launcher_apply_texts() {
  static const ApplyUpdateTexts t{"Missing Vemra process ID",
                                  "Missing update file",
                                  "Missing vemra path",
                                  "The verified update file is missing",
                                  "Could not replace vemra: ",
                                  true,
                                  "Could not restart Vemra: ",
                                  false};
  return t;
}

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts) {
  std::optional<std::uint32_t> pid;
  if (!args.empty()) pid = parse_process_id(args[0]);
  if (!pid) return Error(texts.missing_process_id);
  if (args.size() < 2) return Error(texts.missing_staged_file);
  if (args.size() < 3) return Error(texts.missing_target);
  const fs::path staged = args[1];
  const fs::path target = args[2];

  wait_for_process_exit(*pid);

  std::error_code ec;
  if (!fs::is_regular_file(staged, ec)) return Error(texts.staged_file_missing);
  if (Status moved = replace_with_package(staged, target); !moved.ok()) {
    if (texts.replace_failed_with_system_error) return Error(texts.replace_failed + moved.error().message());
    return Error(texts.replace_failed);
  }
  if (Status started = start_program(target, {}); !started.ok()) {
    if (texts.restart_failed_as_context) return std::move(started).error().context(texts.restart_failed);
    return Error(texts.restart_failed + started.error().message());
  }
  return {};
}

}  // namespace vemra::updates
