// Runs a program as a real process and waits for it: its exit code and what it wrote to the
// error stream.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace vemra::test {

struct ProcessEnd {
  int code = -1;  // -1: did not start or did not exit normally
  std::string err;
};

// argv[0] is the program; its error stream goes to `err_file`.
inline ProcessEnd run_process(std::vector<std::string> argv, const std::filesystem::path& err_file,
                              const std::optional<std::filesystem::path>& working_folder = std::nullopt) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (working_folder) posix_spawn_file_actions_addchdir_np(&fa, working_folder->c_str());
  ProcessEnd end;
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  end.err = read_file(err_file);
  return end;
}

}  // namespace vemra::test
