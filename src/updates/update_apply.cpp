#include "updates/update_apply.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

#include "updates/process.h"
#include "updates/sha256.h"
#include "updates/update_apply_p.h"
#include "updates/update_apply_system_p.h"
#include "utils/native_path.h"

namespace vemra::updates {
namespace fs = std::filesystem;

std::string unique_name(const char* prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string name = prefix + std::to_string(current_process_id()) + "-";
  for (int i = 0; i < 4; ++i) {
    for (unsigned v = random(), n = 0; n < 8; ++n, v >>= 4) name += kHex[v & 15];
  }
  return name;
}

namespace {

constexpr std::size_t kCopyBytes = 64 * 1024;

bool same_digest(std::string_view actual, std::string_view expected) {
  return actual.size() == expected.size() &&
         std::equal(actual.begin(), actual.end(), expected.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// Copies the staged package into the helper's own file, hashing what it writes, and installs
// that file only when the digest matches.
std::optional<InstallFailure> install_verified_copy(const fs::path& staged, const fs::path& target,
                                                    std::string_view expected_sha256,
                                                    const InstallStepHook& between_steps) {
  StagedPackage package;
  if (auto refused = package.open_at(staged)) return refused;
  // The download verified at most kMaxPackageBytes: a bigger file (a sparse one, one that kept
  // growing) is not that package, and no more than the limit of it is ever copied.
  if (package.size() > kMaxPackageBytes) return too_large();
  if (between_steps) between_steps(InstallStep::StagedOpened);
  OwnCopy copy;
  if (Status made = copy.create_beside(target); !made.ok()) return failed(std::move(made).error());
  Sha256 digest;
  std::string buffer(kCopyBytes, '\0');
  std::uint64_t copied = 0;
  for (;;) {
    // At most one byte past the limit is read, and that one is never written.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kMaxPackageBytes - copied + 1));
    auto got = package.read_some(buffer.data(), wanted);
    if (!got.ok()) return failed(std::move(got).error());
    if (*got == 0) break;
    if (*got > kMaxPackageBytes - copied) return too_large();
    copied += *got;
    const std::string_view bytes(buffer.data(), *got);
    if (Status wrote = copy.write_all(bytes); !wrote.ok()) return failed(std::move(wrote).error());
    digest.update(bytes);
  }
  if (!same_digest(digest.hex_digest(), expected_sha256)) return changed();
  if (between_steps) between_steps(InstallStep::CopyVerified);
  if (Status moved = copy.install_over(target); !moved.ok()) return failed(std::move(moved).error());
  package.remove_if_unchanged(staged);
  return std::nullopt;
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
                                  true,
                                  "missing update package SHA-256",
                                  "the update package changed after it was verified; Vemra was not replaced",
                                  "the staged file is larger than an update package may be (" +
                                      std::to_string(kMaxPackageBytes) + " bytes); Vemra was not replaced"};
  return t;
}

const ApplyUpdateTexts& launcher_apply_texts() {
  static const std::string file = kLauncherFileName;
  static const ApplyUpdateTexts t{"Missing Vemra process ID",
                                  "Missing update file",
                                  "Missing " + file + " path",
                                  "The verified update file is missing",
                                  "Could not replace " + file + ": ",
                                  true,
                                  "Could not restart Vemra: ",
                                  false,
                                  "Missing update SHA-256",
                                  "The update file changed after it was verified; " + file + " was not replaced",
                                  "The update file is larger than an update may be (" + std::to_string(kMaxPackageBytes) +
                                      " bytes); " + file + " was not replaced"};
  return t;
}

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts,
                    const InstallStepHook& between_steps) {
  std::optional<std::uint32_t> pid;
  if (!args.empty()) pid = parse_process_id(args[0]);
  if (!pid) return Error(texts.missing_process_id);
  if (args.size() < 2) return Error(texts.missing_staged_file);
  if (args.size() < 3) return Error(texts.missing_target);
  if (args.size() < 4 || args[3].empty()) return Error(texts.missing_digest);
  const fs::path staged = path_from_utf8(args[1]);
  const fs::path target = path_from_utf8(args[2]);

  wait_for_process_exit(*pid);

  std::error_code ec;
  if (!fs::is_regular_file(staged, ec)) return Error(texts.staged_file_missing);
  if (auto refused = install_verified_copy(staged, target, args[3], between_steps)) {
    switch (refused->why) {
      case Refusal::Missing:
        return Error(texts.staged_file_missing);
      case Refusal::Changed:
        return Error(texts.staged_file_changed);
      case Refusal::TooLarge:
        return Error(texts.staged_file_too_large);
      case Refusal::Failed:
        if (texts.replace_failed_with_system_error) return Error(texts.replace_failed + refused->error.message());
        return Error(texts.replace_failed);
    }
  }
  if (Status started = start_program(target, {}); !started.ok()) {
    if (texts.restart_failed_as_context) return std::move(started).error().context(texts.restart_failed);
    return Error(texts.restart_failed + started.error().message());
  }
  return {};
}

Status apply_update(const std::vector<std::string>& args, const ApplyUpdateTexts& texts) {
  return apply_update(args, texts, {});
}

void remove_replaced_programs(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = path_text(it->path().filename());
    std::error_code ignored;
    if (name.starts_with(kReplacedPrefix) && fs::is_regular_file(it->symlink_status(ignored))) {
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace vemra::updates
