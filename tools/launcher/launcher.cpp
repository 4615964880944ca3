#include "launcher/launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/payload.h"
#include "launcher/plugin_bundle.h"
#include "updates/process.h"
#include "updates/update_apply.h"

extern char** environ;

namespace vemra::launcher {
namespace fs = std::filesystem;

namespace {

// The application while it runs, for the signal handler.
volatile sig_atomic_t g_application_pid = 0;

// A stop request sent to the launcher alone (a session manager, `kill`) reaches the
// application, which then shuts down in order instead of being left running on its own.
void forward_stop_signal(int sig) {
  const pid_t pid = g_application_pid;
  if (pid > 0) kill(pid, sig);
}

void forward_stop_signals() {
  struct sigaction action {};
  action.sa_handler = forward_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

Error system_error(const std::string& prefix, int code) { return Error(prefix + Error::from_errno(code).message()); }

std::vector<std::string> launch_environment(const fs::path& self, const fs::path& plugins) {
  std::error_code ec;
  const fs::path folder = self.parent_path();
  const bool portable = !folder.empty() && fs::is_regular_file(folder / ".vemra-portable", ec);
  std::vector<std::string_view> own = {"VEMRA_PORTABLE_EXECUTABLE=", "VEMRA_BUNDLED_PLUGIN_DIR=", "VEMRA_WRAPPER_PID="};
  if (portable) own.push_back("VEMRA_PORTABLE_DIR=");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    bool ours = false;
    for (std::string_view prefix : own) ours = ours || entry.starts_with(prefix);
    if (!ours) env.emplace_back(entry);
  }
  env.push_back("VEMRA_PORTABLE_EXECUTABLE=" + self.string());
  env.push_back("VEMRA_BUNDLED_PLUGIN_DIR=" + plugins.string());
  env.push_back("VEMRA_WRAPPER_PID=" + std::to_string(getpid()));
  if (portable) {
    env.push_back("VEMRA_PORTABLE_DIR=" + folder.string());
  }
  return env;
}

Result<int> run_application(const fs::path& inner, const std::vector<std::string>& args, const fs::path& self,
                            const fs::path& plugins) {
  std::vector<std::string> argv_storage{inner.string()};
  argv_storage.insert(argv_storage.end(), args.begin() + 1, args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = launch_environment(self, plugins);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  const fs::path folder = self.parent_path().empty() ? fs::path(".") : self.parent_path();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  forward_stop_signals();
  const int rc = posix_spawn(&pid, inner.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return system_error("Could not start Vemra: ", rc);
  g_application_pid = pid;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return system_error("Could not wait for Vemra: ", errno);
  }
  if (WIFEXITED(status)) return clamp_exit_code(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return clamp_exit_code(128 + WTERMSIG(status));
  return 1;
}

Result<int> normal_start(const std::vector<std::string>& args) {
  auto self_found = updates::running_executable();
  if (!self_found.ok()) return Error("Cannot locate vemra: " + self_found.error().message());
  const fs::path self = *self_found;
  auto payload = read_payload_table(self);
  if (!payload.ok()) return Error("Cannot read the Vemra package: " + payload.error().message());
  auto carried = [&self](const CarriedItem& item) -> Result<std::string> {
    auto data = read_carried_item(self, item);
    if (!data.ok()) return Error("Cannot read the Vemra package: " + data.error().message());
    return data;
  };
  VEMRA_TRY_ASSIGN(fs::path runtime, runtime_folder(payload->build_id));
  const fs::path plugins = runtime / "plugins";
  if (const CarriedItem* bundle = payload->find(kBundleItem)) {
    VEMRA_TRY_ASSIGN(std::string bytes, carried(*bundle));
    VEMRA_TRY(unpack_bundle(bytes, plugins, payload->build_id));
  }
  for (const CarriedItem& item : payload->items) {
    if (item.name == kBundleItem) continue;
    const fs::path target = runtime / item.name;
    // A file of the carried size counts as installed: no need to read the bytes at all.
    std::error_code ec;
    if (fs::exists(target, ec) && fs::file_size(target, ec) == item.length && !ec) continue;
    VEMRA_TRY_ASSIGN(std::string bytes, carried(item));
    VEMRA_TRY(install_runtime_file(target, bytes));
  }
  if (has_check_package_arg(args)) return 0;
  return run_application(runtime / kInnerItem, args, self, plugins);
}

}  // namespace

Result<fs::path> runtime_folder(std::string_view build_id) {
  fs::path base;
  if (const char* v = std::getenv("XDG_DATA_HOME"); v != nullptr && fs::path(v).is_absolute()) {
    base = v;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
    base = fs::path(home) / ".local/share";
  } else {
    auto temp = updates::temporary_folder();
    if (!temp.ok()) return Error("Cannot create runtime cache: " + temp.error().message());
    base = *temp;
  }
  return base / "Vemra" / "runtime" / std::string(build_id);
}

Status install_runtime_file(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (fs::exists(path, ec) && fs::file_size(path, ec) == bytes.size() && !ec) return {};
  const fs::path parent = path.parent_path();
  if (parent.empty()) return Error("Invalid Vemra runtime path");
  fs::create_directories(parent, ec);
  if (ec) return system_error("Cannot create runtime cache: ", ec.value());
  fs::path temp = path;
  temp.replace_extension(std::to_string(getpid()) + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return system_error("Cannot unpack Vemra runtime file: ", errno != 0 ? errno : EIO);
  }
  // Runtime files are programs and libraries the application loads.
  chmod(temp.c_str(), 0755);
  fs::remove(path, ec);
  if (rename(temp.c_str(), path.c_str()) != 0) return system_error("Cannot install Vemra runtime file: ", errno);
  return {};
}

bool has_check_package_arg(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kCheckPackageArg) return true;
  }
  return false;
}

int clamp_exit_code(long long code) {
  if (code < 0) return 0;
  if (code > 255) return 255;
  return static_cast<int>(code);
}

void report_to_error_stream(const std::string& message) {
  const std::string line = "Vemra: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

int launcher_main(const std::vector<std::string>& args, const FailureReport& report) {
  if (args.size() > 1 && args[1] == updates::kApplyUpdateArg) {
    Status applied = updates::apply_update(std::vector<std::string>(args.begin() + 2, args.end()),
                                           updates::launcher_apply_texts());
    if (!applied.ok()) {
      report(applied.error().chain());
      return 1;
    }
    return 0;
  }
  auto code = normal_start(args);
  if (!code.ok()) {
    report(code.error().chain());
    return 1;
  }
  return *code;
}

}  // namespace vemra::launcher
