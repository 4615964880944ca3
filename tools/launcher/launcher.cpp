#include "launcher/launcher.h"

#include <cstdio>

#include "launcher/file_placement.h"
#include "launcher/launcher_system.h"
#include "launcher/payload.h"
#include "launcher/plugin_bundle.h"
#include "updates/process.h"
#include "updates/update_apply.h"
#include "utils/native_path.h"

namespace vemra::launcher {
namespace fs = std::filesystem;

namespace {

LaunchVariables launch_variables(const fs::path& self, const fs::path& plugins) {
  std::error_code ec;
  const fs::path folder = self.parent_path();
  LaunchVariables variables{self, plugins, std::nullopt};
  if (!folder.empty() && fs::is_regular_file(folder / ".vemra-portable", ec)) variables.portable = folder;
  return variables;
}

Result<int> normal_start(const std::vector<std::string>& args) {
  auto self_found = updates::running_executable();
  if (!self_found.ok()) return Error("Cannot locate " + std::string(updates::kLauncherFileName) + ": " + self_found.error().message());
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
    const fs::path target = runtime / path_from_utf8(item.name);
    // A file of the carried size counts as installed: no need to read the bytes at all.
    std::error_code ec;
    if (fs::exists(target, ec) && fs::file_size(target, ec) == item.length && !ec) continue;
    VEMRA_TRY_ASSIGN(std::string bytes, carried(item));
    VEMRA_TRY(install_runtime_file(target, bytes));
  }
  if (has_check_package_arg(args)) return 0;
  const fs::path folder = self.parent_path().empty() ? fs::path(".") : self.parent_path();
  VEMRA_TRY_ASSIGN(long long code, run_application(runtime / updates::program_file_name(kInnerItem),
                                                   std::vector<std::string>(args.begin() + 1, args.end()), folder,
                                                   launch_variables(self, plugins)));
  return clamp_exit_code(code);
}

}  // namespace

Result<fs::path> runtime_folder(std::string_view build_id) {
  fs::path base;
  if (auto local = local_data_folder()) {
    base = *local;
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
  if (ec) return system_error("Cannot create runtime cache: ", ec);
  fs::path temp = path;
  temp.replace_extension(std::to_string(updates::current_process_id()) + ".tmp");
  // Runtime files are programs and libraries the application loads. The move replaces the old
  // file in one step: deleting it first would let a launcher started at the same moment find
  // no program to start.
  if (auto failed = place_file(path, temp, bytes, true)) {
    return Error((failed->moving ? "Cannot install Vemra runtime file: " : "Cannot unpack Vemra runtime file: ") +
                 failed->error.message());
  }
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
