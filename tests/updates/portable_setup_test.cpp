/*
 * Runs the portable setup on a small program folder in a temporary directory, with the folder
 * picker, dialogs and program start replaced by lambdas. Each test puts a pick into picked_, calls
 * setup() and checks the outcome: run here, started elsewhere or an error. It then compares the
 * files on disk, the error boxes and the recorded starts. Environment variables keep the user's
 * real data out of the run.
 */
#include "updates/portable_setup_p.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "updates/program_entry.h"

namespace vemra::startup {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

// The defaulted comparison lets EXPECT_EQ compare whole lists of starts, program and arguments
// together.
struct Started {
  fs::path program;
  std::vector<std::string> args;
  bool operator==(const Started&) const = default;
};

class PortableSetup : public testing::Test {
 protected:
  void SetUp() override {
    // The program file is deliberately not called "vemra": a copy gets that name, while a restart
    // in place uses this path.
    installed_ = dir_.write("app/vemra-renamed", "program bytes");
    dir_.write("app/plugins/weather/main.lua", "W");
    // canonical() needs an existing folder, so it runs after the files are written.
    app_ = fs::canonical(dir_ / "app");
  }
  StartupHost host() {
    StartupHost h;
    h.pick_folder = [this] { return picked_; };
    h.start_program = [this](const fs::path& p, const std::vector<std::string>& a) {
      started_.push_back({p, a});
      return Status();
    };
    h.show_startup_error = [this](std::string_view t) { boxes_.emplace_back(t); };
    h.write_error = [this](std::string_view t) { errors_ += t; };
    // The shortcut question is answered with no, which still counts as a recorded choice.
    h.ask_yes_no = [](std::string_view) { return std::optional<bool>(false); };
    h.show_message = [](std::string_view, InfoIcon) {};
    h.create_desktop_shortcut = [](const fs::path&) -> Result<bool> { return true; };
    return h;
  }
  Result<PortableSetupEnd> setup() { return run_portable_setup(installed_, dir_ / "app", host()); }

  TempDir dir_;
  fs::path installed_, app_;
  // Three outcomes: an error when the picker fails, an empty optional when the user cancels, and a
  // string for the chosen folder. Cancel is the default.
  Result<std::optional<std::string>> picked_ = std::optional<std::string>();
  std::vector<Started> started_;
  std::vector<std::string> boxes_;
  std::string errors_;
  // These members must stay below dir_, whose path they use. Members are destroyed in reverse
  // order, so the environment is restored before the folder goes away.
  ScopedEnv no_bundle_{"VEMRA_BUNDLED_PLUGIN_DIR", nullptr};
  ScopedEnv roaming_{"XDG_CONFIG_HOME", (dir_ / "roaming").c_str()};
  ScopedEnv local_{"XDG_DATA_HOME", (dir_ / "local").c_str()};
};

// picked_ is left at its default, a cancel. The marker file stores that choice.
TEST_F(PortableSetup, CancelRecordsTheSkipAndRunsHere) {
  auto end = setup();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, PortableSetupEnd::RunHere);
  EXPECT_EQ(read_file(dir_ / "app/.vemra-portable-skipped"), "portable setup skipped\n");
}

// Unlike a cancel, a failed picker leaves no skip marker. The same text goes to the box and to the
// error output, where a line break is added.
TEST_F(PortableSetup, PickerFailureIsShownAndNothingWritten) {
  picked_ = Error("no display");
  auto end = setup();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, PortableSetupEnd::RunHere);
  EXPECT_EQ(boxes_, std::vector<std::string>{"Could not open the Vemra folder picker.\n\nno display"});
  EXPECT_EQ(errors_, "Could not open the Vemra folder picker.\n\nno display\n");
  EXPECT_FALSE(fs::exists(dir_ / "app/.vemra-portable-skipped"));
}

TEST_F(PortableSetup, OwnFolderBecomesPortableInPlaceAndRestarts) {
  // The trailing "/." spells the program's own folder differently, so the match cannot be a plain
  // comparison of strings.
  picked_ = std::optional<std::string>((dir_ / "app/.").string());
  auto end = setup();
  ASSERT_TRUE(end.ok()) << end.error().chain();
  EXPECT_EQ(*end, PortableSetupEnd::Started);
  EXPECT_EQ(read_file(dir_ / "app/.vemra-portable"), "Vemra portable\n");
  // Nothing is copied: the installed file itself is started again, with an argument telling it
  // that setup is done.
  EXPECT_EQ(started_, (std::vector<Started>{{installed_, {"--portable-setup-complete"}}}));
}

// A folder below the program folder ends in an error, not in RunHere, and nothing is started. The
// parent folder, used in the next test, is accepted.
TEST_F(PortableSetup, SubfolderIsRefused) {
  fs::create_directories(dir_ / "app/sub");
  picked_ = std::optional<std::string>((dir_ / "app/sub").string());
  auto end = setup();
  ASSERT_FALSE(end.ok());
  EXPECT_EQ(end.error().chain(), "portable destination cannot be inside the launch directory");
  EXPECT_TRUE(started_.empty());
}

TEST_F(PortableSetup, OtherFolderGetsAPortableCopyThatIsStarted) {
  dir_.write("roaming/vemra/config.json", "{\"theme\":\"dark\"}");
  picked_ = std::optional<std::string>(dir_.path().string());  // the parent of the program folder
  auto end = setup();
  ASSERT_TRUE(end.ok()) << end.error().chain();
  // The expected paths are resolved because the code reports resolved ones, and the temporary
  // folder may lie behind a link.
  const fs::path dest = fs::canonical(dir_.path());
  EXPECT_EQ(*end, PortableSetupEnd::Started);
  EXPECT_EQ(read_file(dest / "vemra"), "program bytes");
  EXPECT_EQ(read_file(dest / "plugins/weather/main.lua"), "W");
  EXPECT_EQ(read_file(dest / "data/config.json"), "{\"theme\":\"dark\"}");
  EXPECT_EQ(read_file(dest / ".vemra-portable"), "Vemra portable\n");
  // The program folder keeps the path of the copy, while the portable marker is written in the
  // copy itself.
  EXPECT_EQ(read_file(app_ / ".vemra-portable-target"), dest.string());
  EXPECT_TRUE(fs::exists(dest / ".vemra-shortcut-choice-v3"));
  EXPECT_EQ(started_, (std::vector<Started>{{dest / "vemra", {}}}));
}

// The portable marker next to "vemra" makes the folder acceptable: that program is started as it
// is, neither overwritten nor recorded as a target.
TEST_F(PortableSetup, ExistingPortableCopyIsStartedWithoutRedirect) {
  dir_.write("copy/.vemra-portable", "Vemra portable\n");
  dir_.write("copy/vemra", "other build");
  picked_ = std::optional<std::string>((dir_ / "copy").string());
  auto end = setup();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, PortableSetupEnd::Started);
  EXPECT_EQ(started_, (std::vector<Started>{{fs::canonical(dir_ / "copy") / "vemra", {}}}));
  EXPECT_FALSE(fs::exists(dir_ / "app/.vemra-portable-target"));
  EXPECT_EQ(read_file(dir_ / "copy/vemra"), "other build");
}

// The same layout without the marker counts as another program. The user sees a box, the skip is
// recorded and the present program runs on; this is a normal result, not an error.
TEST_F(PortableSetup, FolderWithAnotherProgramIsRefusedAndSkipped) {
  dir_.write("copy/vemra", "someone else's");
  picked_ = std::optional<std::string>((dir_ / "copy").string());
  auto end = setup();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, PortableSetupEnd::RunHere);
  const std::string text = "The selected folder already contains vemra:\n" + fs::canonical(dir_ / "copy").string() +
                           "\n\nChoose a different folder. Vemra will continue without portable installation.";
  EXPECT_EQ(boxes_, std::vector<std::string>{text});
  EXPECT_EQ(read_file(dir_ / "copy/vemra"), "someone else's");
  EXPECT_TRUE(fs::exists(dir_ / "app/.vemra-portable-skipped"));
  EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace vemra::startup
