// Updates on Windows, under wine: a package downloaded from a real HTTPS server on 127.0.0.1
// (started by with_https_server.sh, its certificate trusted for the test), verified, and
// installed over a copy of a test program while that copy still runs; the copy then runs as the
// new version.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/build_tree.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "updates/process.h"
#include "updates/sha256.h"
#include "updates/update_apply.h"
#include "updates/update_apply_p.h"
#include "updates/update_download.h"
#include "utils/native_path.h"

namespace vemra::updates {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::from_build_tree;

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool entries_with_prefix(const fs::path& folder, const std::string& prefix) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (path_text(e.path().filename()).starts_with(prefix)) return true;
  }
  return false;
}

// A program started and held by the test, ended when the test is done with it.
class RunningProgram {
 public:
  explicit RunningProgram(const fs::path& program) {
    std::wstring line = L"\"" + program.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~RunningProgram() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  bool started() const { return process_ != nullptr; }
  unsigned long id() const { return GetProcessId(process_); }
  bool ended() const { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

 private:
  HANDLE process_ = nullptr;
};

struct TestServer {
  std::optional<std::string> port = env_text("VEMRA_TEST_HTTPS_PORT");
  std::optional<std::string> root = env_text("VEMRA_TEST_HTTPS_ROOT");
  std::optional<std::string> ca = env_text("VEMRA_TEST_HTTPS_CA");
  std::optional<std::string> other_ca = env_text("VEMRA_TEST_HTTPS_OTHER_CA");
  bool given() const { return port && root && ca && other_ca; }
  // "localhost", not the address: Schannel checks the host against the certificate's DNS names.
  UpdateEndpoints endpoints() const { return {"localhost:" + *port, "localhost", *ca}; }
  std::string url(const std::string& name) const { return "https://localhost:" + *port + "/" + name; }
  // The server answers GET /<name> with the file's bytes as they are: a whole HTTP reply.
  void serve(const std::string& name, const std::string& body) const {
    write_bytes(path_from_utf8(*root) / name, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
};

// The server of the run and an installed program "app/vemra.exe" in a temporary folder.
class WindowsUpdate : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.given()) << "run through with_https_server.sh";
    fs::create_directories(dir / "app");
  }

  const TestServer server;
  TempDir dir;
  const fs::path installed = dir / "app/vemra.exe";
};

TEST_F(WindowsUpdate, DownloadedOverHttpsVerifiedAndInstalledOverARunningCopy) {
  fs::copy_file(from_build_tree(VEMRA_PROBE_OLD), installed);
  const std::string package = file_bytes(from_build_tree(VEMRA_PROBE_NEW));
  ASSERT_FALSE(package.empty());
  ASSERT_NE(package, file_bytes(installed));
  server.serve("vemra-2.0.0.exe", package);

  const fs::path log = dir / "probe.log";
  const fs::path hold = dir / "hold";
  const ScopedEnv log_env("VEMRA_PROBE_LOG", path_text(log).c_str());
  std::optional<RunningProgram> old_program;
  {
    const ScopedEnv hold_env("VEMRA_PROBE_HOLD", path_text(hold).c_str());
    old_program.emplace(installed);
  }
  ASSERT_TRUE(old_program->started());
  ASSERT_TRUE(test::wait_until([&] { return read_file(log).find("version 1 ") != std::string::npos; }));

  const Release release{"2.0.0", server.url("vemra-2.0.0.exe"), sha256_hex(package), ""};
  auto staged = download_update_package(release, server.endpoints(), installed);
  ASSERT_TRUE(staged.ok()) << staged.error().chain();
  EXPECT_EQ(path_text(staged->filename()), ".vemra-update-" + std::to_string(current_process_id()) + ".exe");
  EXPECT_EQ(file_bytes(*staged), package);

  // No process to wait for: the old copy still runs while its file is replaced.
  Status applied = apply_update({"4294967295", path_text(*staged), path_text(installed), release.sha256},
                                application_apply_texts());
  ASSERT_TRUE(applied.ok()) << applied.error().chain();
  EXPECT_EQ(file_bytes(installed), package);
  EXPECT_FALSE(fs::exists(*staged));
  EXPECT_FALSE(entries_with_prefix(dir / "app", ".vemra-apply-")) << "the private folder is left behind";
  ASSERT_TRUE(test::wait_until([&] { return read_file(log).find("version 2 ") != std::string::npos; }))
      << "the new version did not start: " << read_file(log);
  EXPECT_NE(read_file(log).find("version 2 " + path_text(fs::path(installed).make_preferred())), std::string::npos)
      << read_file(log);

  // A running program's file cannot be replaced (wine refuses too): it was moved aside.
  EXPECT_TRUE(entries_with_prefix(dir / "app", ".vemra-replaced-"));
  // Once the old copy has ended, the next start removes what was moved aside.
  write_bytes(hold, "");
  ASSERT_TRUE(test::wait_until([&] { return old_program->ended(); }));
  remove_replaced_programs(dir / "app");
  EXPECT_FALSE(entries_with_prefix(dir / "app", ".vemra-replaced-"));
  EXPECT_EQ(file_bytes(installed), package);
}

// The whole hand-over: the installed program is the real entry; its helper copy in the
// temporary folder waits for the wrapper process, installs the package and starts the new version.
TEST_F(WindowsUpdate, HandOverHelperWaitsForTheWrapperThenInstallsAndStartsTheNewVersion) {
  fs::copy_file(from_build_tree(VEMRA_ENTRY_PROBE), installed);
  const std::string installed_before = file_bytes(installed);
  const std::string package = file_bytes(from_build_tree(VEMRA_PROBE_NEW));
  server.serve("vemra-2.0.0.exe", package);
  const fs::path log = dir / "probe.log";
  const fs::path hold = dir / "hold";
  const ScopedEnv log_env("VEMRA_PROBE_LOG", path_text(log).c_str());
  std::optional<RunningProgram> wrapper;
  {
    const ScopedEnv hold_env("VEMRA_PROBE_HOLD", path_text(hold).c_str());
    wrapper.emplace(from_build_tree(VEMRA_PROBE_OLD));
  }
  ASSERT_TRUE(wrapper->started());
  const ScopedEnv wrapper_env("VEMRA_WRAPPER_PID", std::to_string(wrapper->id()).c_str());
  const ScopedEnv exe_env("VEMRA_PORTABLE_EXECUTABLE", path_text(installed).c_str());

  const Release release{"2.0.0", server.url("vemra-2.0.0.exe"), sha256_hex(package), ""};
  Status done = download_and_apply_update(release, server.endpoints());
  ASSERT_TRUE(done.ok()) << done.error().chain();
  auto temp = temporary_folder();
  ASSERT_TRUE(temp.ok());
  const fs::path helper = *temp / ("vemra-update-helper-" + std::to_string(wrapper->id()) + ".exe");
  EXPECT_EQ(file_bytes(helper), installed_before);

  write_bytes(hold, "");
  ASSERT_TRUE(test::wait_until([&] { return wrapper->ended(); }));
  ASSERT_TRUE(test::wait_until([&] { return read_file(log).find("version 2 ") != std::string::npos; }))
      << "the new version did not start: " << read_file(log);
  EXPECT_EQ(file_bytes(installed), package);
  EXPECT_FALSE(entries_with_prefix(dir / "app", ".vemra-update-"));
  EXPECT_FALSE(entries_with_prefix(dir / "app", ".vemra-apply-"));
  // The helper is left behind by design; the test removes it once it has ended.
  EXPECT_TRUE(test::wait_until([&] {
    std::error_code ec;
    fs::remove(helper, ec);
    return !fs::exists(helper);
  }));
}

TEST_F(WindowsUpdate, PackageThatFailsVerificationIsDeletedAndNothingIsReplaced) {
  write_bytes(installed, "old");
  server.serve("tampered.exe", "tampered bytes");
  const Release release{"2.0.0", server.url("tampered.exe"), sha256_hex("the bytes that were announced"), ""};
  auto staged = download_update_package(release, server.endpoints(), installed);
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error().chain(), "the update package failed SHA-256 verification");
  EXPECT_FALSE(entries_with_prefix(dir / "app", ".vemra-update-"));
  EXPECT_EQ(file_bytes(installed), "old");
}

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The certificates the update trusts are the ones checked: a server whose certificate is not
// among them is refused before anything is written.
TEST_F(WindowsUpdate, ServerWithAnUntrustedCertificateIsRefused) {
  write_bytes(installed, "old");
  server.serve("package.exe", "package");
  const Release release{"2.0.0", server.url("package.exe"), sha256_hex("package"), ""};
  struct Case {
    const char* name;
    std::optional<std::string> ca_file;
  };
  std::vector<Case> cases = {{"another certificate", server.other_ca}};
  // Wine's Schannel does not check a server's certificate against the system's store at all, so
  // that case can only fail on Windows itself.
  if (!under_wine()) cases.push_back({"the system's certificates", std::nullopt});
  for (const Case& c : cases) {
    UpdateEndpoints endpoints = server.endpoints();
    endpoints.ca_file = c.ca_file;
    auto staged = download_update_package(release, endpoints, installed);
    ASSERT_FALSE(staged.ok()) << c.name;
    EXPECT_TRUE(staged.error().chain().starts_with("download the Vemra update: ")) << staged.error().chain();
    EXPECT_FALSE(entries_with_prefix(dir / "app", ".vemra-update-")) << c.name;
  }
}

// Another process changes the staging path while the helper installs: it moves another file
// over it or rewrites it through a hard link. The helper holds the package shared for reading
// only, so neither can happen, and what is installed is what it copied and hashed.
TEST(WindowsInstall, StagingPathChangedDuringTheInstallNeverInstallsTheOtherFile) {
  const std::string verified = "verified package";
  enum class Change { MovedOver, RewrittenThroughHardLink };
  struct Case {
    InstallStep step;
    Change change;
  };
  const std::vector<Case> cases = {{InstallStep::StagedOpened, Change::MovedOver},
                                   {InstallStep::StagedOpened, Change::RewrittenThroughHardLink},
                                   {InstallStep::CopyVerified, Change::MovedOver},
                                   {InstallStep::CopyVerified, Change::RewrittenThroughHardLink}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(static_cast<int>(c.step)) + "/" + std::to_string(static_cast<int>(c.change));
    TempDir dir;
    const fs::path target = dir / "vemra.exe";
    write_bytes(target, "old");
    const fs::path staged = dir / ".vemra-update-3.exe";
    write_bytes(staged, verified);
    const fs::path other = dir / "other.exe";
    write_bytes(other, "the other file");
    const fs::path held_link = dir / "held-link.exe";
    ASSERT_TRUE(CreateHardLinkW(held_link.c_str(), staged.c_str(), nullptr)) << name;
    bool tried = false;
    const InstallStepHook hook = [&](InstallStep step) {
      if (step != c.step) return;
      tried = true;
      if (c.change == Change::MovedOver) {
        EXPECT_FALSE(MoveFileExW(other.c_str(), staged.c_str(), MOVEFILE_REPLACE_EXISTING)) << name;
      } else {
        HANDLE h = CreateFileW(held_link.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name;
        if (h != INVALID_HANDLE_VALUE) {
          DWORD wrote = 0;
          WriteFile(h, "evil", 4, &wrote, nullptr);
          CloseHandle(h);
        }
      }
    };
    // The target is no program, so the restart fails; the install before it is what counts.
    Status s = apply_update({"4294967295", path_text(staged), path_text(target), sha256_hex(verified)},
                            application_apply_texts(), hook);
    EXPECT_TRUE(tried) << name;
    EXPECT_EQ(file_bytes(target), verified) << name;
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_TRUE(s.error().chain().starts_with("restart Vemra after updating: ")) << name << ": " << s.error().chain();
    EXPECT_FALSE(entries_with_prefix(dir.path(), ".vemra-apply-")) << name;
  }
}

// A staged file larger than any package the download accepts (here one extended without data)
// is not the verified package: it is refused before the helper makes its copy.
TEST(WindowsInstall, StagedFileLargerThanAnyPackageIsRefusedBeforeCopying) {
  TempDir dir;
  const fs::path target = dir / "vemra.exe";
  write_bytes(target, "old");
  const fs::path staged = dir / ".vemra-update-4.exe";
  write_bytes(staged, "verified package");
  fs::resize_file(staged, kMaxPackageBytes + 1);
  bool copying = false;
  const InstallStepHook hook = [&](InstallStep) { copying = true; };
  Status s = apply_update({"4294967295", path_text(staged), path_text(target), sha256_hex("verified package")},
                          application_apply_texts(), hook);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), application_apply_texts().staged_file_too_large);
  EXPECT_FALSE(copying);
  EXPECT_EQ(file_bytes(target), "old");
  EXPECT_FALSE(entries_with_prefix(dir.path(), ".vemra-apply-"));
}

}  // namespace
}  // namespace vemra::updates
