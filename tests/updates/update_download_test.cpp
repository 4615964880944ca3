#include "updates/update_download.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "https_test_server.h"
#include "support/temp_dir.h"
#include "updates/sha256.h"

namespace vemra::updates {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

const ScopedEnv kNoProxy("no_proxy", "127.0.0.1");
const ScopedEnv kNoProxyUpper("NO_PROXY", "127.0.0.1");

const std::string kPackage = std::string(200000, 'p') + "end";

class UpdateDownload : public testing::Test {
 protected:
  void SetUp() override {
    if (!server_.usable()) GTEST_SKIP() << "openssl could not make a certificate";
    auto& s = server_.server();
    s.Get("/good", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPackage, "application/octet-stream");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("https://localhost/good"); });
    // Announces more than it sends, then drops the connection.
    s.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kPackage.size(), "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(kPackage.data(), 1000);
                                 return true;
                               });
    });
    s.Get("/announced-huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kMaxPackageBytes + 1, "application/octet-stream",
                               [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write("x", 1);
                                 return true;
                               });
    });
    // No length announced: only the running count can stop it.
    s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        static const std::string block(1 << 20, 'e');
        if (offset > kMaxPackageBytes + (4u << 20)) return false;
        return sink.write(block.data(), block.size());
      });
    });
    server_.start();
    fs::create_directories(dir_ / "app");
    installed_ = dir_.write("app/vemra", "old program");
  }

  Release release(const std::string& path, const std::string& digest) const {
    return Release{"2.0.0", server_.base() + path, digest, ""};
  }
  bool staging_left() const {
    for (const auto& e : fs::directory_iterator(dir_ / "app")) {
      if (e.path().filename().string().starts_with(".vemra-update-")) return true;
    }
    return false;
  }

  test::HttpsTestServer server_;
  TempDir dir_;
  fs::path installed_;
};

TEST_F(UpdateDownload, VerifiedPackageLandsInTheStagingFile) {
  // The announced digest may be in upper case.
  std::string digest = sha256_hex(kPackage);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto got = download_update_package(release("/good", digest), server_.endpoints(), installed_);
  ASSERT_TRUE(got.ok()) << got.error().chain();
  EXPECT_EQ(*got, dir_ / "app" / (".vemra-update-" + std::to_string(getpid())));
  EXPECT_EQ(read_file(*got), kPackage);
  EXPECT_EQ(read_file(installed_), "old program");
}

TEST_F(UpdateDownload, RefusedOrFailedDownloadsLeaveNoStagingFile) {
  const std::string good = sha256_hex(kPackage);
  struct Case {
    std::string url;  // relative to the server unless absolute
    std::string digest;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/good", good, "refusing an update download from an untrusted host"},
      {"https://localhost:1/good", good, "refusing an update download from an untrusted host"},
      {"::not a url", good, "invalid update download URL: "},
      {"/missing", good, "the update download returned an error: HTTP status 404"},
      {"/moved", good, "the update download returned an error: HTTP status 302"},
      {"/good", std::string(64, '0'), "the update package failed SHA-256 verification"},
      {"/truncated", good, "read update package: "},
      {"/announced-huge", good, "the update package exceeds the download size limit"},
      {"/endless", good, "the update package exceeds the download size limit"},
      {"https://127.0.0.1:1/good", good, "download the Vemra update: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Release r = release(c.url, c.digest);
    if (!c.url.starts_with("/")) r.download_url = c.url;
    auto got = download_update_package(r, server_.endpoints(), installed_);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().chain().starts_with(c.prefix)) << got.error().chain();
    EXPECT_FALSE(staging_left());
    EXPECT_EQ(read_file(installed_), "old program");
  }
}

TEST_F(UpdateDownload, StaleStagingFileFailsOnceThenIsGone) {
  const fs::path stale = dir_.write("app/.vemra-update-" + std::to_string(getpid()), "stale");
  const Release r = release("/good", sha256_hex(kPackage));
  auto first = download_update_package(r, server_.endpoints(), installed_);
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().chain().starts_with("create update staging file " + stale.string())) << first.error().chain();
  EXPECT_FALSE(fs::exists(stale));
  auto second = download_update_package(r, server_.endpoints(), installed_);
  ASSERT_TRUE(second.ok()) << second.error().chain();
}

TEST(UpdateWaitId, WrapperPidWhenItIsANumberElseOwnPid) {
  struct Case {
    const char* value;
    std::uint32_t expected;
  };
  const auto own = static_cast<std::uint32_t>(getpid());
  const std::vector<Case> cases = {{nullptr, own}, {"4242", 4242}, {"+7", 7}, {"12ab", own}, {"-3", own}, {"", own}};
  for (const Case& c : cases) {
    ScopedEnv env("VEMRA_WRAPPER_PID", c.value);
    EXPECT_EQ(update_wait_id(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

// A hand-over to the real entry probe as the installed program: the download serves `script`,
// and a stand-in wrapper process, which the helper waits for, runs until `end_wrapper`.
class HandOver {
 public:
  HandOver(const fs::path& installed, const std::string& script, test::HttpsTestServer& server) {
    fs::copy_file(VEMRA_ENTRY_PROBE, installed, fs::copy_options::overwrite_existing);
    server.server().Get("/script", [script](const httplib::Request&, httplib::Response& res) {
      res.set_content(script, "application/octet-stream");
    });
    wrapper_ = fork();
    wrapper_id_ = wrapper_;
    if (wrapper_ == 0) {
      pause();
      _exit(0);
    }
    wrapper_env_.emplace("VEMRA_WRAPPER_PID", std::to_string(wrapper_).c_str());
    exe_env_.emplace("VEMRA_PORTABLE_EXECUTABLE", installed.c_str());
  }
  ~HandOver() { end_wrapper(); }
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  fs::path helper() const { return runtime_ / ("vemra-update-helper-" + std::to_string(wrapper_id_)); }
  void end_wrapper() {
    if (wrapper_ <= 0) return;
    kill(wrapper_, SIGKILL);
    waitpid(wrapper_, nullptr, 0);
    wrapper_ = -1;
  }

 private:
  TempDir runtime_;
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  pid_t wrapper_ = -1;  // -1 once ended
  pid_t wrapper_id_ = -1;
  std::optional<ScopedEnv> wrapper_env_;
  std::optional<ScopedEnv> exe_env_;
};

// The whole path: the installed program is the real entry; its helper copy waits for the
// wrapper process, moves the package over the program and starts the new program.
TEST_F(UpdateDownload, HandOverReplacesTheProgramAfterTheWrapperEnds) {
  const fs::path log = dir_ / "restarted.log";
  const std::string script = "#!/bin/sh\necho updated >> '" + log.string() + "'\n";
  HandOver hand_over(installed_, script, server_);

  Status done = download_and_apply_update(release("/script", sha256_hex(script)), server_.endpoints());
  ASSERT_TRUE(done.ok()) << done.error().chain();
  EXPECT_TRUE(fs::exists(hand_over.helper()));
  EXPECT_NE(read_file(installed_), script) << "nothing is replaced while the wrapper runs";

  hand_over.end_wrapper();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(log)) << "the updated program was not started";
  EXPECT_EQ(read_file(log), "updated\n");
  EXPECT_EQ(read_file(installed_), script);
  EXPECT_FALSE(staging_left());
}

// Whether a process runs the program at `path` (a helper that ended, or is a zombie, does not).
bool program_running(const fs::path& path) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::error_code link_error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", link_error);
    if (!link_error && exe == path) return true;
  }
  return false;
}

// The package is verified and handed over, then rewritten while the helper waits for the
// program to end: the helper refuses it, and the installed program stays as it was.
TEST_F(UpdateDownload, PackageRewrittenAfterVerificationIsNotInstalled) {
  const std::string installed_before = read_file(VEMRA_ENTRY_PROBE);
  const fs::path log = dir_ / "started.log";
  const std::string script = "#!/bin/sh\necho verified >> '" + log.string() + "'\n";
  HandOver hand_over(installed_, script, server_);

  Status done = download_and_apply_update(release("/script", sha256_hex(script)), server_.endpoints());
  ASSERT_TRUE(done.ok()) << done.error().chain();
  const fs::path helper = hand_over.helper();
  const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!program_running(helper) && std::chrono::steady_clock::now() < started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(program_running(helper)) << "the helper did not start";
  fs::path staged;
  for (const auto& e : fs::directory_iterator(dir_ / "app")) {
    if (e.path().filename().string().starts_with(".vemra-update-")) staged = e.path();
  }
  ASSERT_FALSE(staged.empty());
  {
    std::ofstream out(staged, std::ios::trunc);
    out << "#!/bin/sh\necho rewritten >> '" << log.string() << "'\n";
  }

  hand_over.end_wrapper();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (program_running(helper) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(program_running(helper)) << "the helper did not end";
  EXPECT_EQ(read_file(installed_), installed_before);
  EXPECT_FALSE(fs::exists(log)) << "a program was started";
}

TEST(InstallOutcome, ViewsOfSuccessAndFailure) {
  auto ok = install_outcome_view(Status(), "2.0.0", true);
  EXPECT_EQ(*ok, (UpdatePageView{"Installing Vemra 2.0.0\u2026", false, "", "", std::nullopt, true}));
  auto failed = install_outcome_view(Status(Error("boom").context("start the update helper")), "2.0.0", true);
  EXPECT_EQ(*failed, (UpdatePageView{"Update installation failed: start the update helper: boom", true, "Retry",
                                     "The update could not be installed.",
                                     "Vemra update install failed: start the update helper: boom\n", false}));
  EXPECT_FALSE(install_outcome_view(Status(), "2.0.0", false));
}

}  // namespace
}  // namespace vemra::updates
