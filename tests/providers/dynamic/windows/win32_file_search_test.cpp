// File search on Windows against a stand-in for Everything's window in another process, which
// answers the window-message interface as the service does; and the parts of the Windows Search
// index back end that this build has.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/query_engine.h"
#include "platform/windows/win32_support.h"
#include "providers/dynamic/everything_ipc.h"
#include "providers/dynamic/everything_query.h"
#include "providers/dynamic/file_search_backend.h"
#include "providers/dynamic/file_search_provider.h"
#include "providers/dynamic/index_query.h"
#include "support/temp_dir.h"
#include "utils/native_path.h"

namespace vemra::file_search {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::wait_until;

constexpr std::string_view kStopped = "stopped by the test";

// The stand-in, ended when it goes; ready once its window can be found.
class EverythingStub {
 public:
  EverythingStub(const std::wstring& window_class, const std::wstring& mode, const fs::path& log,
                 const std::vector<std::wstring>& items)
      : window_class_(window_class) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path program = fs::path(self).parent_path() / L"vemra_everything_stub.exe";
    std::wstring line = L"\"" + program.native() + L"\" " + window_class + L" " + mode + L" \"" + log.native() + L"\"";
    for (const std::wstring& item : items) line += L" \"" + item + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_) != FALSE;
    if (started_) CloseHandle(info_.hThread);
  }
  ~EverythingStub() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 9);
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hProcess);
    // Until its window is gone the next test would still find it.
    wait_until([&] { return FindWindowW(window_class_.c_str(), nullptr) == nullptr; });
  }
  EverythingStub(const EverythingStub&) = delete;
  EverythingStub& operator=(const EverythingStub&) = delete;

  bool ready() const {
    return started_ && wait_until([&] { return FindWindowW(window_class_.c_str(), nullptr) != nullptr; });
  }

 private:
  std::wstring window_class_;
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

const std::wstring kClass = L"EVERYTHING_TASKBAR_NOTIFICATION";
const std::vector<std::wstring> kItems = {L"C:\\docs|report.txt", L"C:\\docs\\|Report-2024.md", L"D:\\a\\b|report final.pdf",
                                          L"C:\\other|notes.txt"};

std::vector<std::string> paths(const std::vector<FileSearchEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.path);
  return out;
}

class EverythingTest : public ::testing::Test {
 protected:
  fs::path log() const { return dir_ / "query.log"; }
  std::string logged() const { return test::read_file(log()); }
  TempDir dir_;
};

TEST_F(EverythingTest, WithoutItsWindowTheServiceIsUnavailable) {
  ASSERT_EQ(FindWindowW(kClass.c_str(), nullptr), nullptr);
  EXPECT_FALSE(everything_available());
  auto query = query_everything("report", 0, 30, {});
  ASSERT_FALSE(query.ok());
  EXPECT_EQ(query.error().message(), "Everything IPC is unavailable");
  EXPECT_EQ(effective_file_search_backend("everything"), "everything-unavailable");
  EXPECT_EQ(effective_file_search_backend("auto"), "windows-index");
  EXPECT_EQ(effective_file_search_backend("windows-index"), "windows-index");
  // "everything" alone gives nothing and no error; "auto" goes on to the index.
  bool index_asked = false;
  auto everything = run_file_search("report", 0, 30, "everything", {}, [&] { index_asked = true; });
  ASSERT_TRUE(everything.ok());
  EXPECT_TRUE(everything->empty());
  EXPECT_FALSE(index_asked);
  auto automatic = run_file_search("report", 0, 30, "auto", {}, [&] { index_asked = true; });
  EXPECT_TRUE(index_asked);
  ASSERT_FALSE(automatic.ok());
  EXPECT_EQ(automatic.error().message(), "create Windows Search query");
}

TEST_F(EverythingTest, QueriesAreAnsweredInTheServicesOrderAndPaged) {
  EverythingStub stub(kClass, L"answer", log(), kItems);
  ASSERT_TRUE(stub.ready());
  EXPECT_TRUE(everything_available());
  EXPECT_EQ(effective_file_search_backend("auto"), "everything");
  EXPECT_EQ(effective_file_search_backend("Everything"), "everything");

  auto all = query_everything("report", 0, 30, {});
  ASSERT_TRUE(all.ok()) << all.error().chain();
  // Sorted by name; a folder that ends with a backslash gets no second one.
  EXPECT_EQ(paths(*all), (std::vector<std::string>{"D:\\a\\b\\report final.pdf", "C:\\docs\\Report-2024.md",
                                                   "C:\\docs\\report.txt"}));
  EXPECT_EQ((*all)[0].name, "report final.pdf");
  EXPECT_EQ(logged(), "search=report|search_flags=0|offset=0|max=30|request=3|sort=1\n");

  auto page = run_file_search("report", 1, 1, "everything", {}, {});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(paths(*page), std::vector<std::string>{"C:\\docs\\Report-2024.md"});
  EXPECT_EQ(logged(), "search=report|search_flags=0|offset=1|max=1|request=3|sort=1\n");

  // The text goes as typed; an offset past 32 bits is sent as the largest one.
  auto beyond = query_everything(" Report  ", 5000000000ULL, 2, {});
  ASSERT_TRUE(beyond.ok());
  EXPECT_TRUE(beyond->empty());
  EXPECT_EQ(logged(), "search= Report  |search_flags=0|offset=4294967295|max=2|request=3|sort=1\n");

  // "auto" takes an empty answer as it is: the index is not asked.
  bool index_asked = false;
  auto none = run_file_search("zzz", 0, 30, "auto", {}, [&] { index_asked = true; });
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(index_asked);
}

TEST_F(EverythingTest, BlankQueriesAndZeroCountsAskNobody) {
  EverythingStub stub(kClass, L"answer", log(), kItems);
  ASSERT_TRUE(stub.ready());
  for (const char* backend : {"auto", "everything", "windows-index"}) {
    for (auto [query, count] : {std::pair{"   ", 30}, std::pair{"report", 0}}) {
      bool index_asked = false;
      auto got = run_file_search(query, 0, static_cast<std::uint64_t>(count), backend, {}, [&] { index_asked = true; });
      ASSERT_TRUE(got.ok()) << backend;
      EXPECT_TRUE(got->empty()) << backend;
      EXPECT_FALSE(index_asked) << backend;
    }
  }
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(EverythingTest, TheInstanceWindowIsFoundAndItemsWithoutDataAreLeftOut) {
  EverythingStub stub(L"EVERYTHING_TASKBAR_NOTIFICATION(1.5a)", L"answer", log(), {L"broken", L"C:\\x|a.txt"});
  ASSERT_TRUE(stub.ready());
  auto got = query_everything("a", 0, 30, {});
  ASSERT_TRUE(got.ok()) << got.error().chain();
  EXPECT_EQ(paths(*got), std::vector<std::string>{"C:\\x\\a.txt"});
}

TEST_F(EverythingTest, AWaitEndsByCancellationTimeOrAClosedReplyWindow) {
  {
    EverythingStub stub(kClass, L"silent", log(), kItems);
    ASSERT_TRUE(stub.ready());
    std::atomic<int> asked{0};
    // Goes on for the first checks, then stops the query while the service has not answered.
    const FileSearchCancelCheck cancel = [&]() -> std::optional<FileSearchStop> {
      if (++asked < 5) return std::nullopt;
      return FileSearchStop{engine::QueryOutcome::Cancelled, kStopped};
    };
    auto cancelled = query_everything("report", 0, 30, cancel);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().message(), kStopped);
    EXPECT_TRUE(wait_until([&] { return fs::exists(log()); }));

    auto timed_out = query_everything("report", 0, 30, {});
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error().message(), "Everything IPC query timed out");
  }
  EverythingStub closing(kClass, L"close", log(), kItems);
  ASSERT_TRUE(closing.ready());
  auto closed = query_everything("report", 0, 30, {});
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().message(), "Everything IPC query was cancelled");
}

SearchEngineSession files_session() {
  SearchEngineSession s;
  s.id = std::string(kFileSearchSessionId);
  return s;
}

TEST_F(EverythingTest, TheProviderShowsTheBackendInForceAndPagesItsFiles) {
  auto state = std::make_shared<engine::FileSearchState>();
  state->backend = engine::file_search_backend_from_name("everything");
  FileSearchProvider provider("en", state);
  {
    const SearchResult entry = provider.search("")[0];
    EXPECT_EQ(entry.title, "Everything is unavailable");
    EXPECT_EQ(entry.location, "Start Everything or choose Automatic or Windows Search in settings");
    EXPECT_EQ(entry.icon, IconSpec::named("folder-open"));
    EXPECT_TRUE(provider.search_engine(engine::QueryContext("report", files_session())).empty());
  }
  EverythingStub stub(kClass, L"answer", log(), kItems);
  ASSERT_TRUE(stub.ready());
  const SearchResult entry = provider.search("abc")[0];
  EXPECT_EQ(entry.title, "Search with Everything \"abc\"");
  EXPECT_EQ(entry.location, "Search files with Everything; all Everything syntax is supported");
  const auto rows = provider.search_engine(engine::QueryContext("report", files_session()));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "plugin:everything:file:D:\\a\\b\\report final.pdf");
  EXPECT_EQ(rows[0].title, "report final.pdf");
  EXPECT_EQ(rows[0].launch_target, Path("D:\\a\\b\\report final.pdf"));
  const auto page = provider.search_engine_page(engine::QueryContext("report", files_session()), 2);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].title, "report.txt");
  EXPECT_EQ(logged(), "search=report|search_flags=0|offset=2|max=30|request=3|sort=1\n");
}

TEST(EverythingLocation, TheFirstExistingCandidateIsTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below the temporary folder
    std::string path_env;            // folders below it, ";"-separated
    std::string expected;            // below it; empty: none
  };
  const std::vector<Case> cases = {
      {"none", {"pf/Other/Everything.exe"}, "bin", ""},
      {"PATH first", {"bin/Everything.exe", "pf/Everything/Everything.exe"}, "nothing;bin", "bin/Everything.exe"},
      {"its own folder", {"pf/Everything/Everything.exe", "pf/Everything 1.5a/Everything.exe"}, "", "pf/Everything/Everything.exe"},
      {"a versioned folder", {"pf/Everything 1.5a/Everything.exe"}, "", "pf/Everything 1.5a/Everything.exe"},
      {"any case", {"local/EVERYTHING-portable/Everything.exe"}, "", "local/EVERYTHING-portable/Everything.exe"},
      {"a folder is no program", {"pf/Everything/Everything.exe/x"}, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& f : c.files) dir.write(f, "MZ");
    std::string path_env;
    for (std::size_t start = 0; start <= c.path_env.size() && !c.path_env.empty();) {
      const auto end = std::min(c.path_env.find(';', start), c.path_env.size());
      if (!path_env.empty()) path_env += ';';
      path_env += path_text(dir / c.path_env.substr(start, end - start));
      start = end + 1;
    }
    ScopedEnv path("PATH", path_env.c_str());
    ScopedEnv program_files("ProgramFiles", path_text(dir / "pf").c_str());
    ScopedEnv program_files_x86("ProgramFiles(x86)", nullptr);
    ScopedEnv local("LOCALAPPDATA", path_text(dir / "local").c_str());
    const auto found = locate_everything();
    if (c.expected.empty()) {
      EXPECT_FALSE(found.has_value()) << c.what << ": " << found.value_or("");
    } else {
      EXPECT_EQ(found, path_text((dir / c.expected).make_preferred())) << c.what;
    }
  }
}

TEST(WindowsIndex, VolumesAreTheLocalDrivesInLetterOrder) {
  const auto roots = local_volume_roots();
  ASSERT_FALSE(roots.empty());
  EXPECT_NE(std::find(roots.begin(), roots.end(), fs::path(L"C:\\")), roots.end());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const std::wstring& root = roots[i].native();
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root.substr(1), L":\\");
    EXPECT_GE(root[0], L'C');
    const UINT type = GetDriveTypeW(root.c_str());
    EXPECT_TRUE(type == DRIVE_FIXED || type == DRIVE_REMOVABLE) << path_text(roots[i]);
    if (i > 0) {
      EXPECT_LT(roots[i - 1].native()[0], root[0]);
    }
  }
}

TEST(WindowsIndex, BlankQueriesAndFarOffsetsAskNothing) {
  bool asked = false;
  const FileSearchCancelCheck cancel = [&]() -> std::optional<FileSearchStop> {
    asked = true;
    return std::nullopt;
  };
  for (auto [query, offset] : {std::pair{"  ", 0}, std::pair{"report", 256}}) {
    auto got = query_windows_search_index(query, static_cast<std::uint64_t>(offset), 30, cancel);
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
  }
  EXPECT_FALSE(asked);
  const FileSearchCancelCheck stop = []() -> std::optional<FileSearchStop> {
    return FileSearchStop{engine::QueryOutcome::Cancelled, kStopped};
  };
  auto stopped = query_windows_search_index("report", 255, 30, stop);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().message(), kStopped);
}

}  // namespace
}  // namespace vemra::file_search
