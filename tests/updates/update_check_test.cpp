#include "updates/update_check.h"

#include <future>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "https_test_server.h"
#include "support/temp_dir.h"
#include "updates/update_jobs.h"

namespace vemra::updates {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

const test::ScopedEnv kNoProxy("no_proxy", "127.0.0.1");
const test::ScopedEnv kNoProxyUpper("NO_PROXY", "127.0.0.1");

const std::string kDigest(64, 'a');

std::string release_json(const std::string& version, const std::string& sha, const std::string& notes_member = "") {
  return R"({"version":")" + version + R"(","download_url":"https://downloads.example/p","sha256":")" + sha + "\"" +
         notes_member + "}";
}

TEST(UpdateCheckReply, JudgedByAvailabilityReleaseVersionAndDigest) {
  struct Case {
    std::string body;
    std::optional<std::string> offered_version;  // nothing: no update
    std::string error;                           // chain; empty: success
  };
  const std::vector<Case> cases = {
      {R"({"update_available":false})", std::nullopt, ""},
      {R"({"update_available":false,"release":)" + release_json("not-semver", "x") + "}", std::nullopt, ""},
      {R"({"update_available":true,"release":)" + release_json("1.2.3-beta.1+b7", kDigest) + R"(,"extra":1})", "1.2.3-beta.1+b7", ""},
      {R"({"update_available":true,"release":)" + release_json("1.0.0", std::string(64, 'F')) + "}", "1.0.0", ""},
      {R"({"update_available":true})", std::nullopt, "the update service omitted the release details"},
      {R"({"update_available":true,"release":null})", std::nullopt, "the update service omitted the release details"},
      {R"({"update_available":true,"release":)" + release_json("1.2", kDigest) + "}", std::nullopt, "invalid release version: "},
      {R"({"update_available":true,"release":)" + release_json("01.2.3", kDigest) + "}", std::nullopt, "invalid release version: "},
      {R"({"update_available":true,"release":)" + release_json("1.0.0", std::string(63, 'a')) + "}", std::nullopt,
       "the update service returned an invalid SHA-256 digest"},
      {R"({"update_available":true,"release":)" + release_json("1.0.0", std::string(65, 'a')) + "}", std::nullopt,
       "the update service returned an invalid SHA-256 digest"},
      {R"({"update_available":true,"release":)" + release_json("1.0.0", std::string(63, 'a') + "g") + "}", std::nullopt,
       "the update service returned an invalid SHA-256 digest"},
      {R"({"update_available":true,"update_available":false})", std::nullopt, "read the Vemra update response: "},
      {R"({"release":null})", std::nullopt, "read the Vemra update response: "},
      {R"(not json)", std::nullopt, "read the Vemra update response: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CheckOutcome got = judge_check_reply(c.body);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_TRUE(got.error().chain().starts_with(c.error)) << got.error().chain();
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().chain();
    ASSERT_EQ(got->has_value(), c.offered_version.has_value());
    if (c.offered_version) {
      EXPECT_EQ((*got)->version, *c.offered_version);
    }
  }
}

TEST(SemanticVersion, AcceptsOnlyMajorMinorPatchWithOptionalParts) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {{"0.1.9", true},     {"10.20.30", true},   {"1.0.0-alpha.1", true},
                                   {"1.0.0+build.5", true}, {"1.0.0-rc-1+x", true}, {"", false},
                                   {"1", false},         {"1.2", false},       {"1.2.3.4", false},
                                   {"1.02.3", false},    {"1.2.3-", false},    {"1.2.3-01", false},
                                   {"1.2.3-a..b", false}, {"v1.2.3", false},   {"1.2.3+", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_semantic_version(c.text).ok(), c.ok) << c.text;
  }
}

TEST(UpdateCheckRequestBody, KeysInFixedOrderAndMissingIdAsNull) {
  EXPECT_EQ(update_check_request_json({"0.1.0", "linux-x64", std::nullopt, "stable"}),
            R"({"current_version":"0.1.0","platform":"linux-x64","installation_id":null,"channel":"stable"})");
  EXPECT_EQ(update_check_request_json({"1", "p", "id", "c"}),
            R"({"current_version":"1","platform":"p","installation_id":"id","channel":"c"})");
}

TEST(InstallationId, StoredIdIsUsedTrimmedAndOtherTextIsReplaced) {
  TempDir dir;
  const std::string upper = "  0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D \n";
  dir.write("installation-id", upper);
  EXPECT_EQ(installation_id(dir.path()), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  EXPECT_EQ(read_file(dir / "installation-id"), upper) << "a usable id is not rewritten";

  dir.write("installation-id", "hello\n");
  auto fresh = installation_id(dir.path());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->size(), 36u);
  EXPECT_EQ((*fresh)[14], '4') << "version 4";
  EXPECT_EQ(read_file(dir / "installation-id"), *fresh + "\n");
  EXPECT_EQ(installation_id(dir.path()), fresh) << "the next check sends the same id";

  auto nested = installation_id(dir / "new/data");
  ASSERT_TRUE(nested) << "the data folder is created";
  EXPECT_EQ(read_file(dir / "new/data/installation-id"), *nested + "\n");
}

TEST(InstallationId, WrittenIdIsTheUsersAlone) {
  TempDir dir;
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 07777u;
  };
  ASSERT_TRUE(installation_id(dir.path()));
  EXPECT_EQ(mode_of(dir / "installation-id"), 0600u) << "a new id";
  dir.write("installation-id", "not an id\n");
  ASSERT_EQ(::chmod((dir / "installation-id").c_str(), 0644), 0);
  ASSERT_TRUE(installation_id(dir.path()));
  EXPECT_EQ(mode_of(dir / "installation-id"), 0600u) << "an id written over an unusable one";
  const std::string kept = read_file(dir / "installation-id");
  ASSERT_EQ(::chmod((dir / "installation-id").c_str(), 0644), 0);
  ASSERT_TRUE(installation_id(dir.path()));
  EXPECT_EQ(mode_of(dir / "installation-id"), 0600u) << "a usable id an earlier version left readable to all";
  EXPECT_EQ(read_file(dir / "installation-id"), kept);
}

TEST(InstallationId, DataFolderThatCannotBeMadeGivesNoId) {
  TempDir dir;
  dir.write("file", "x");
  auto got = load_or_create_installation_id(dir / "file/data");
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().chain().starts_with("create Vemra data directory: ")) << got.error().chain();
  EXPECT_FALSE(installation_id(dir / "file/data"));
}

TEST(InstallationId, UnwritableDataFolderGivesNoId) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir dir;
  fs::create_directories(dir / "data");
  chmod((dir / "data").c_str(), 0500);
  auto got = load_or_create_installation_id(dir / "data");
  chmod((dir / "data").c_str(), 0700);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().chain().starts_with("save the anonymous installation ID")) << got.error().chain();
}

class UpdateCheckServer : public testing::Test {
 protected:
  void SetUp() override {
    if (!server_.usable()) GTEST_SKIP() << "openssl could not make a certificate";
    server_.server().Post("/v1/check", [this](const httplib::Request& req, httplib::Response& res) {
      last_body_ = req.body;
      last_type_ = req.get_header_value("Content-Type");
      last_agent_ = req.has_header("User-Agent");
      res.status = status_;
      res.set_content(reply_, "application/json");
    });
    server_.start();
  }
  test::HttpsTestServer server_;
  TempDir data_;
  int status_ = 200;
  std::string reply_;
  std::string last_body_, last_type_;
  bool last_agent_ = true;
};

TEST_F(UpdateCheckServer, OfferedReleaseArrivesAndRequestCarriesTheInstallation) {
  reply_ = R"({"update_available":true,"release":)" + release_json("2.0.0", kDigest, R"(,"release_notes":"Faster")") + "}";
  CheckOutcome got = check_for_update(server_.endpoints(), data_.path());
  ASSERT_TRUE(got.ok()) << got.error().chain();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->release_notes, "Faster");
  const std::string id = read_file(data_ / "installation-id");
  EXPECT_EQ(last_body_, R"({"current_version":")" + std::string(program_version()) +
                            R"(","platform":"linux-x64","installation_id":")" + id.substr(0, 36) +
                            R"(","channel":"stable"})");
  EXPECT_EQ(last_type_, "application/json");
  EXPECT_FALSE(last_agent_) << "no user agent is sent";
}

TEST_F(UpdateCheckServer, BackgroundCheckDeliversItsOutcome) {
  reply_ = R"({"update_available":false})";
  std::promise<CheckOutcome> delivered;
  ASSERT_TRUE(start_update_check(server_.endpoints(), data_.path(),
                                 [&delivered](CheckOutcome o) { delivered.set_value(std::move(o)); }));
  CheckOutcome got = delivered.get_future().get();
  ASSERT_TRUE(got.ok()) << got.error().chain();
  EXPECT_FALSE(got->has_value());
}

TEST_F(UpdateCheckServer, FailuresNameTheStepThatFailed) {
  struct Case {
    int status;
    std::string reply;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {500, "{}", "the Vemra update service returned an error: HTTP status 500"},
      {200, R"({"update_available":"yes"})", "read the Vemra update response: "},
      {200, std::string(2 * 1048576, ' '), "read the Vemra update response: "},
  };
  for (const Case& c : cases) {
    status_ = c.status;
    reply_ = c.reply;
    CheckOutcome got = check_for_update(server_.endpoints(), data_.path());
    ASSERT_FALSE(got.ok()) << c.status;
    EXPECT_TRUE(got.error().chain().starts_with(c.prefix)) << got.error().chain();
  }
}

TEST_F(UpdateCheckServer, UntrustedCertificateIsAConnectionFailure) {
  UpdateEndpoints endpoints = server_.endpoints();
  endpoints.ca_file.reset();
  CheckOutcome got = check_for_update(endpoints, data_.path());
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().chain().starts_with("connect to the Vemra update service: ")) << got.error().chain();
}

TEST(UpdateCheckOutcome, ViewsAndPendingRelease) {
  UpdateState state;
  state.busy = true;
  Release first{"2.0.0", "https://d/p", kDigest, "  "};
  auto offered = record_check_outcome(state, CheckOutcome(std::optional<Release>(first)), true);
  ASSERT_TRUE(offered);
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(state.pending, first);
  EXPECT_EQ(*offered, (UpdatePageView{"Vemra 2.0.0 is available. Click Install update to confirm.", false,
                                      "Install update", "An update is available. Click to confirm installation.",
                                      std::nullopt, false}));

  Release second{"2.1.0", "https://d/q", kDigest, " Fixes \n"};
  auto notes = record_check_outcome(state, CheckOutcome(std::optional<Release>(second)), true);
  EXPECT_EQ(state.pending, second) << "a later check replaces the pending release";
  EXPECT_EQ(notes->page_text, "Fixes \u2014 click to confirm installation.");

  auto none = record_check_outcome(state, CheckOutcome(std::optional<Release>()), true);
  EXPECT_EQ(*none, (UpdatePageView{"Vemra is up to date.", false, "Check now", "Vemra is up to date.", std::nullopt, false}));

  auto failed = record_check_outcome(state, CheckOutcome(Error("x").context("connect to the Vemra update service")), true);
  EXPECT_EQ(*failed, (UpdatePageView{"Update check failed: connect to the Vemra update service: x", true, "Retry",
                                     "Could not check for updates. Click to retry.",
                                     "Vemra update check failed: connect to the Vemra update service: x\n", false}));

  state.busy = true;
  state.pending.reset();
  EXPECT_FALSE(record_check_outcome(state, CheckOutcome(std::optional<Release>(first)), false));
  EXPECT_FALSE(state.busy);
  EXPECT_FALSE(state.pending) << "an offer without a window is not remembered";
}

}  // namespace
}  // namespace vemra::updates
