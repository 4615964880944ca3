// The Win32 services that need no display: the per-user mutex across processes and its security,
// the theme and sign-in values in the prefix's registry, shell links, shell launches and change
// watchers.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <namespaceapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/app_description.h"
#include "platform/autostart.h"
#include "platform/desktop_shortcut.h"
#include "platform/pe_version.h"
#include "platform/shell_launch.h"
#include "platform/single_instance.h"
#include "platform/theme.h"
#include "platform/version_info.h"
#include "platform/win_util.h"
#include "platform/windows/shell_link_windows.h"
#include "platform/windows/single_instance_windows_p.h"
#include "platform/windows/store_apps_windows.h"
#include "platform/windows/theme_windows_p.h"
#include "platform/windows/version_windows_p.h"
#include "platform/windows/watch_windows_p.h"
#include "platform/windows/win32_support.h"
#include "support/temp_dir.h"
#include "utils/native_path.h"

namespace vemra::platform::windows_desktop {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::TempDir;
using test::wait_until;

constexpr const wchar_t* kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kAccent = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent";
constexpr const wchar_t* kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void set_dword(const wchar_t* key, const wchar_t* name, DWORD value) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

void delete_value(const wchar_t* key, const wchar_t* name) { RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name); }

std::optional<std::wstring> read_string(const wchar_t* key, const wchar_t* name) {
  wchar_t buffer[2048];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

std::wstring read_wide_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

TEST(Win32SingleInstance, MutexIsHeldAcrossProcessesUntilReleased) {
  auto guard = acquire_single_instance();
  ASSERT_TRUE(guard.ok()) << guard.error().chain();
  ASSERT_TRUE(guard.value().has_value());
  {
    ChildProcess child(L"mutex");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(), 3);
  }
  guard.value().reset();
  ChildProcess child(L"mutex");
  EXPECT_EQ(child.wait(), 0);
}

// The user's SID, or with TokenOwner the owner the system gives the objects this process makes
// without naming one.
std::wstring own_sid_text(TOKEN_INFORMATION_CLASS which = TokenUser) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  windows::OwnedHandle owned(token);
  unsigned char buffer[256];
  DWORD size = sizeof buffer;
  if (!GetTokenInformation(token, which, buffer, size, &size)) return {};
  PSID sid = which == TokenOwner ? reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner
                                 : reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out(text);
  LocalFree(text);
  return out;
}

// Private namespaces hold the mutex where the system has them (wine 8 has none).
bool has_private_namespaces() {
  const HANDLE boundary = CreateBoundaryDescriptorW(windows::kSingleInstanceNamespace, 0);
  if (boundary == nullptr) return false;
  DeleteBoundaryDescriptor(boundary);
  return true;
}

// The running guard's mutex, opened to read its security.
windows::OwnedHandle open_guard_mutex(const std::wstring& sid_text, HANDLE& space) {
  space = nullptr;
  if (!has_private_namespaces()) {
    return windows::OwnedHandle(OpenMutexW(READ_CONTROL, FALSE, windows::session_single_instance_name(sid_text).c_str()));
  }
  PSID sid = nullptr;
  ConvertStringSidToSidW(sid_text.c_str(), &sid);
  HANDLE boundary = CreateBoundaryDescriptorW(windows::kSingleInstanceNamespace, 0);
  AddSIDToBoundaryDescriptor(&boundary, sid);
  space = OpenPrivateNamespaceW(boundary, windows::kSingleInstanceNamespace);
  DeleteBoundaryDescriptor(boundary);
  LocalFree(sid);
  const std::wstring name = std::wstring(windows::kSingleInstanceNamespace) + L"\\SingleInstance";
  return windows::OwnedHandle(OpenMutexW(READ_CONTROL, FALSE, name.c_str()));
}

TEST(Win32SingleInstance, MutexIsOwnedByAndOpenToThisUserAlone) {
  const std::wstring sid = own_sid_text();
  ASSERT_FALSE(sid.empty());
  auto guard = acquire_single_instance();
  ASSERT_TRUE(guard.ok()) << guard.error().chain();
  ASSERT_TRUE(guard.value().has_value());
  HANDLE space = nullptr;
  const windows::OwnedHandle mutex = open_guard_mutex(sid, space);
  ASSERT_TRUE(mutex.valid()) << GetLastError();
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &sd),
            ERROR_SUCCESS);
  wchar_t* sddl = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sddl, nullptr));
  const std::wstring text(sddl);
  LocalFree(sddl);
  LocalFree(sd);
  if (space != nullptr) ClosePrivateNamespace(space, 0);
  // One grant, to the user; generic rights are kept as given or mapped to the mutex's own.
  EXPECT_TRUE(text.starts_with(L"O:" + sid + L"D:P(A;;")) << windows::utf8_from_wide(text);
  EXPECT_TRUE(text.ends_with(L";;;" + sid + L")")) << windows::utf8_from_wide(text);
  EXPECT_EQ(std::count(text.begin(), text.end(), L'('), 1) << windows::utf8_from_wide(text);
}

TEST(Win32SingleInstance, NameTakenFirstUnderAnotherOwnerIsNoRunningInstance) {
  const std::wstring sid = own_sid_text();
  ASSERT_FALSE(sid.empty());
  struct Case {
    const wchar_t* squatter_sddl;
    std::string reason;
  };
  // Wine lets a process name any owner: Administrators stands in for another account that
  // created this user's session name first, open to everyone. A mutex this user made without
  // naming an owner belongs to the token's default owner (a group of the user under wine, the
  // Administrators of an elevated user on Windows): refused too, and said so.
  const std::wstring default_owner = own_sid_text(TokenOwner);
  ASSERT_FALSE(default_owner.empty());
  std::vector<Case> cases = {{L"O:S-1-5-32-544D:P(A;;GA;;;WD)", "owned by S-1-5-32-544, not by this user"}};
  if (default_owner != sid) {
    cases.push_back({L"D:P(A;;GA;;;WD)", "owned by " + windows::utf8_from_wide(default_owner) + ", not by this user"});
  }
  for (const Case& c : cases) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.squatter_sddl, SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES security{sizeof security, sd, FALSE};
    const windows::OwnedHandle squatter(
        CreateMutexW(&security, FALSE, windows::session_single_instance_name(sid).c_str()));
    LocalFree(sd);
    ASSERT_TRUE(squatter.valid());
    // With private namespaces the name is no concern: the launcher starts. Without them the
    // start fails with a reason; it never takes the squatter for a running launcher and leaves.
    ChildProcess child(L"mutex");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(), has_private_namespaces() ? 0 : 1) << c.reason;
    auto here = acquire_single_instance();
    if (!has_private_namespaces()) {
      ASSERT_FALSE(here.ok()) << c.reason;
      EXPECT_EQ(here.error().message(), "Windows could not create the single-instance mutex");
      EXPECT_EQ(here.error().chain(), "Windows could not create the single-instance mutex: its name " +
                                          windows::utf8_from_wide(windows::session_single_instance_name(sid)) +
                                          " is taken by a mutex " + c.reason);
    }
  }
}

TEST(Win32Theme, RegistryValuesGiveDarkAndAccent) {
  struct Case { std::optional<DWORD> light; bool dark; };
  for (const Case& c : {Case{std::nullopt, false}, Case{1, false}, Case{0, true}}) {
    if (c.light) set_dword(kPersonalize, L"AppsUseLightTheme", *c.light);
    else delete_value(kPersonalize, L"AppsUseLightTheme");
    EXPECT_EQ(registry_uses_dark_theme(), c.dark) << (c.light ? *c.light : 99);
  }
  delete_value(kPersonalize, L"AppsUseLightTheme");

  set_dword(kAccent, L"AccentColorMenu", 0xFFD47800);
  EXPECT_EQ(registry_accent_color(), 0x0078D4u);
  set_dword(kAccent, L"AccentColorMenu", 0x00112233);
  EXPECT_EQ(registry_accent_color(), 0x332211u);
  RegDeleteTreeW(HKEY_CURRENT_USER, kAccent);
  EXPECT_EQ(registry_accent_color(), kDefaultAccentColor);
}

TEST(Win32Theme, WatcherReportsAChangedValueAndEndsAtStop) {
  set_dword(kPersonalize, L"AppsUseLightTheme", 1);
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto [sender, receiver] = make_channel<PlatformEvent>();
  (*threads)->spawn("vemra-theme", [s = sender, stop = (*threads)->stop_share()]() mutable {
    run_theme_watcher(std::move(s), stop);
  });
  sender.reset();
  // The watcher arms its notice at some point after it starts: change the value until it tells.
  DWORD value = 0;
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    set_dword(kPersonalize, L"AppsUseLightTheme", value ^= 1);
    auto got = receiver.recv_timeout(std::chrono::milliseconds(50));
    seen = got && *got.item == PlatformEvent::ThemeChanged;
  }
  EXPECT_TRUE(seen);
  (*threads)->stop();
  EXPECT_EQ((*threads)->registered_count(), 0u);
  delete_value(kPersonalize, L"AppsUseLightTheme");
}

TEST(Win32SignIn, RunKeyHoldsTheQuotedProgramAndIsRemovedWithTheLegacyValue) {
  const DWORD legacy_size = 8;
  RegSetKeyValueW(HKEY_CURRENT_USER, kRun, L"Zarvo", REG_SZ, L"old", legacy_size);
  ASSERT_TRUE(set_run_at_sign_in(true).ok());
  auto second = set_run_at_sign_in(true);
  ASSERT_TRUE(second.ok()) << second.error().chain();
  const std::wstring self = windows::current_program_path();
  EXPECT_EQ(read_string(kRun, L"Vemra"), L"\"" + self + L"\"");
  EXPECT_EQ(read_string(kRun, L"Zarvo"), std::nullopt);

  RegSetKeyValueW(HKEY_CURRENT_USER, kRun, L"Zarvo", REG_SZ, L"old", legacy_size);
  ASSERT_TRUE(set_run_at_sign_in(false).ok());
  EXPECT_EQ(read_string(kRun, L"Vemra"), std::nullopt);
  EXPECT_EQ(read_string(kRun, L"Zarvo"), std::nullopt);

  // Nothing to remove, not even the key: still success.
  RegDeleteTreeW(HKEY_CURRENT_USER, kRun);
  RegDeleteKeyW(HKEY_CURRENT_USER, kRun);
  EXPECT_TRUE(set_run_at_sign_in(false).ok());
}

TEST(Win32SignIn, RegistryFailuresCarryTheWindowsDescription) {
  const Error e = windows::windows_error("write Vemra sign-in startup entry", ERROR_ACCESS_DENIED);
  EXPECT_EQ(e.message().rfind("write Vemra sign-in startup entry: ", 0), 0u) << e.message();
  EXPECT_TRUE(e.message().ends_with(" (os error 5)")) << e.message();
  EXPECT_GT(e.message().size(), std::string("write Vemra sign-in startup entry:  (os error 5)").size());
}

TEST(Win32ShellLink, WrittenLinkReadsBackItsFields) {
  TempDir dir;
  const fs::path link = dir / "Tool ✓.lnk";
  ShellLinkFields fields;
  fields.target = dir.path() / L"bin" / L"tool é.exe";
  fields.arguments = L"--open \"a b\"";
  fields.working_directory = dir.path() / L"work";
  fields.description = L"A tool";
  fields.icon_location = dir.path() / L"tool.ico";
  fields.icon_index = 3;
  fs::create_directories(dir.path() / L"bin");
  fs::create_directories(fields.working_directory);
  std::ofstream(fields.target).put('x');
  auto written = write_shell_link(link, fields);
  ASSERT_TRUE(written.ok()) << written.error().chain();
  auto read = read_shell_link(link);
  ASSERT_TRUE(read.ok()) << read.error().chain();
  EXPECT_EQ(read->target, fields.target);
  EXPECT_EQ(read->arguments, fields.arguments);
  EXPECT_EQ(read->working_directory, fields.working_directory);
  EXPECT_EQ(read->description, fields.description);
  EXPECT_EQ(read->icon_location, fields.icon_location);
  EXPECT_EQ(read->icon_index, 3);

  EXPECT_FALSE(read_shell_link(dir.write("plain.lnk", "not a link")).ok());
}

TEST(Win32ShellLink, DesktopShortcutIsMadeOnceAndTakenNamesAreSkipped) {
  const auto desktop = windows_desktop_folder();
  ASSERT_TRUE(desktop.has_value());
  TempDir dir;
  const fs::path program = dir.path() / L"vemra.exe";
  std::ofstream(program).put('x');
  const fs::path first = *desktop / L"Vemra.lnk";
  const fs::path second = *desktop / L"Vemra (portable).lnk";
  fs::remove(first);
  fs::remove(second);
  // "Vemra.lnk" already starts another program.
  ShellLinkFields other;
  other.target = dir.path() / L"other.exe";
  ASSERT_TRUE(write_shell_link(first, other).ok());

  auto made = create_desktop_shortcut(program);
  ASSERT_TRUE(made.ok()) << made.error().chain();
  EXPECT_TRUE(*made);
  auto link = read_shell_link(second);
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link->target, program);
  EXPECT_EQ(link->working_directory, dir.path());
  EXPECT_EQ(link->description, L"Vemra desktop launcher");
  EXPECT_EQ(link->icon_location, program);

  // The same program spelled with forward slashes and another case is already there.
  const std::string spelled = path_text(program.generic_wstring());
  std::string upper = spelled;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto again = create_desktop_shortcut(path_from_utf8(upper));
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  fs::remove(first);
  fs::remove(second);
}

TEST(Win32ShellLaunch, ShellExecuteStartsAProgramWithItsArgumentsAndFolder) {
  TempDir dir;
  for (const bool elevated : {false, true}) {
    const fs::path out = dir.path() / (elevated ? L"runas.txt" : L"open.txt");
    const std::string args = "record \"" + path_text(out) + "\" \"two words\"";
    const std::string folder = path_text(dir.path());
    auto launched = launch_with_shell(
        LaunchRequest{path_text(test::helper_program()), args, folder}, elevated);
    ASSERT_TRUE(launched.ok()) << launched.error().chain();
    ASSERT_TRUE(wait_until([&] { return fs::exists(out); })) << elevated;
    const std::wstring text = read_wide_file(out);
    EXPECT_NE(text.find(L"\"two words\""), std::wstring::npos) << windows::utf8_from_wide(text);
    EXPECT_NE(text.find(L"\n" + dir.path().native()), std::wstring::npos) << windows::utf8_from_wide(text);
  }
}

TEST(Win32ShellLaunch, MalformedIdentityListsFailBeforeTheShell) {
  auto bad = shell_execute_target(LaunchRequest{"shell:pidl:0", "", std::nullopt}, std::nullopt);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "invalid Shell identity list");
}

TEST(Win32ShellLaunch, ConsoleIsPowerShellSevenWhenOnThePath) {
  TempDir dir;
  std::ofstream(dir.path() / L"pwsh.exe").put('x');
  {
    const std::string path = "C:\\nowhere;" + path_text(dir.path());
    test::ScopedEnv env("PATH", path.c_str());
    const auto console = find_console_program();
    EXPECT_EQ(console.label, "PowerShell 7");
    EXPECT_EQ(console.program, path_text(dir.path() / L"pwsh.exe"));
  }
  test::ScopedEnv env("PATH", "C:\\nowhere");
  EXPECT_EQ(find_console_program(), (ConsoleProgram{"powershell.exe", "Windows PowerShell"}));
  EXPECT_EQ(console_command_arguments("echo \"hi\""), "-NoLogo -NoExit -Command \"echo \\\"hi\\\"\"");
  // The system's own split of the command line gives the command back as one argument.
  for (const char* command : {"echo \"a b\"", "dir C:\\", "echo a\\\"b \\\\srv\\x\\\\", "say \"x\\\" y\""}) {
    const std::wstring line = L"powershell.exe " + windows::wide_from_utf8(console_command_arguments(command));
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, 5) << command;
    EXPECT_EQ(windows::utf8_from_wide(argv[4]), command);
    LocalFree(argv);
  }
}

TEST(Win32ShellLaunch, LocateExecutablePrefersThePortableOverride) {
  {
    test::ScopedEnv env("VEMRA_PORTABLE_EXECUTABLE", "D:\\Portable\\vemra.exe");
    EXPECT_EQ(locate_executable().value(), "D:\\Portable\\vemra.exe");
  }
  test::ScopedEnv env("VEMRA_PORTABLE_EXECUTABLE", nullptr);
  EXPECT_EQ(locate_executable().value(), windows::utf8_from_wide(windows::current_program_path()));
}

TEST(Win32Watch, FolderTreeChangeSendsItsKindAndAMissingFolderEndsTheWatcher) {
  TempDir dir;
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto [sender, receiver] = make_channel<std::uint8_t>();
  auto send = [s = sender](std::uint8_t kind) { return s.send(kind); };
  (*threads)->spawn("vemra-watch-start-menu", [send, folder = dir.path(), stop = (*threads)->stop_share()] {
    watch_folder_tree(send, folder, kWatchStartMenu, stop);
  });
  sender.reset();
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    // In the folder itself: wine does not report changes below its subfolders.
    dir.write("new" + std::to_string(i) + ".lnk", "x");
    auto got = receiver.recv_timeout(std::chrono::milliseconds(50));
    seen = got && *got.item == kWatchStartMenu;
  }
  EXPECT_TRUE(seen);
  (*threads)->stop();

  // A folder that cannot be watched: the body returns at once.
  auto stop = PlatformThreads::create();
  ASSERT_TRUE(stop.ok());
  watch_folder_tree(send, dir.path() / L"missing", kWatchDesktop, (*stop)->stop_share());
}

TEST(Win32Watch, CustomFoldersReportOnceAfterABurstAndWatchMoreThanSixtyFour) {
  TempDir dir;
  std::vector<fs::path> folders;
  for (int i = 0; i < 70; ++i) {
    folders.push_back(dir.path() / (L"f" + std::to_wstring(i)));
    fs::create_directories(folders.back());
  }
  std::mutex mutex;
  std::vector<fs::path> current{folders.front()};
  std::atomic<int> reads{0};
  auto read = [&] {
    ++reads;
    std::lock_guard lock(mutex);
    return current;
  };
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto [sender, receiver] = make_channel<std::uint8_t>();
  auto send = [s = sender](std::uint8_t kind) { return s.send(kind); };
  (*threads)->spawn("vemra-watch-custom", [&, send, stop = (*threads)->stop_share()] {
    watch_custom_directories(send, read, [](const std::vector<fs::path>&) { return std::optional<std::uint64_t>(1); },
                             stop);
  });
  sender.reset();
  // Writes until the watcher (whose watches open after its first read) reports.
  auto changes_reported = [&](const fs::path& folder) {
    for (int i = 0; i < 200; ++i) {
      std::ofstream(folder / (L"x" + std::to_wstring(i) + L".txt")).put('x');
      auto got = receiver.recv_timeout(std::chrono::milliseconds(100));
      if (got) return *got.item == kWatchCustomDirectories;
    }
    return false;
  };
  ASSERT_TRUE(wait_until([&] { return reads > 1; }));
  EXPECT_TRUE(changes_reported(folders.front()));
  // Quiet again: nothing more arrives once the burst was reported.
  while (receiver.recv_timeout(std::chrono::milliseconds(600))) {
  }
  {
    std::lock_guard lock(mutex);
    current = folders;  // 70 folders: two groups of handles
  }
  const int seen = reads;
  ASSERT_TRUE(wait_until([&] { return reads > seen + 1; }));
  // A new list re-opens the watches without a report of its own.
  EXPECT_FALSE(receiver.recv_timeout(std::chrono::milliseconds(400)));
  EXPECT_TRUE(changes_reported(folders.back()));
  (*threads)->stop();
}

TEST(Win32Watch, AppsFolderWatcherEndsAtStopOrSaysWhyItCannotRun) {
  // Wine has no AppsFolder: the watcher either says which set-up step failed and ends, or
  // (where the shell has one) waits until the stop.
  auto threads = PlatformThreads::create();
  ASSERT_TRUE(threads.ok());
  auto [sender, receiver] = make_channel<std::uint8_t>();
  auto send = [s = sender](std::uint8_t kind) { return s.send(kind); };
  auto err = std::make_shared<std::ostringstream>();
  std::atomic<bool> ended{false};
  (*threads)->spawn("vemra-watch-apps", [&, send, err, stop = (*threads)->stop_share()] {
    watch_apps_folder(send, stop, *err);
    ended = true;
  });
  sender.reset();
  bool notified = false;
  // Which of the two is decided by the shell, not by how soon the watcher ends: on a busy
  // machine it may take long to give up.
  PIDLIST_ABSOLUTE folder = nullptr;
  if (FAILED(SHParseDisplayName(L"shell:AppsFolder", nullptr, &folder, 0, nullptr)) || folder == nullptr) {
    EXPECT_TRUE(wait_until([&] { return ended.load(); }, std::chrono::seconds(60)));
  } else if (!wait_until([&] { return ended.load(); }, std::chrono::milliseconds(500))) {
    // Running: a shell notification about the folder reaches it (sent until it arrives, since
    // the registration is made some time after the start).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!notified && std::chrono::steady_clock::now() < deadline) {
      SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST | SHCNF_FLUSH, folder, nullptr);
      auto got = receiver.recv_timeout(std::chrono::milliseconds(100));
      notified = got && *got.item == kWatchAppsFolder;
    }
    EXPECT_TRUE(notified);
  }
  CoTaskMemFree(folder);
  (*threads)->stop();
  EXPECT_TRUE(ended);
  const std::string said = err->str();
  EXPECT_TRUE(notified ? said.empty() : said.starts_with("[provider] AppsFolder Shell listener ") && said.ends_with("\n"))
      << said;
}

TEST(Win32Version, PortableReaderAgreesWithTheSystem) {
  const fs::path helper = test::helper_program();
  auto system = system_file_version_info(helper);
  ASSERT_TRUE(system.has_value());
  const auto portable = read_file_version_info(helper);
  ASSERT_TRUE(portable.has_value());
  for (const char* sub : {"\\StringFileInfo\\040904b0\\FileDescription", "\\StringFileInfo\\040704b0\\FileDescription",
                          "\\StringFileInfo\\040904b0\\ProductName"}) {
    const auto want = system_version_text(*system, sub);
    ASSERT_TRUE(want.has_value()) << sub;
    const auto got = read_version_string(*portable, std::string_view(sub).substr(std::string_view(sub).rfind('\\') + 1), true);
    EXPECT_NE(std::find(got.begin(), got.end(), *want), got.end()) << sub << ": " << *want;
  }
  const VersionNames names = read_version_description(helper);
  EXPECT_EQ(names.descriptions, (std::vector<std::string>{"Vemra Test Helper", "Vemra Testhelfer"}));
  EXPECT_EQ(names.product_names, (std::vector<std::string>{"Vemra Tests"}));

  TempDir dir;
  EXPECT_EQ(system_file_version_info(dir.write("plain.exe", "MZ not really")), std::nullopt);
}

}  // namespace
}  // namespace vemra::platform::windows_desktop

namespace vemra::platform::windows_desktop {
namespace {

TEST(Win32Descriptions, IndirectStringsAreResolvedByTheShell) {
  const std::string reference = "@" + path_text(test::helper_program()) + ",-101";
  EXPECT_EQ(shell_indirect_string(reference), "Helper resource text");
  EXPECT_EQ(system_indirect_string_resolver()(reference), "Helper resource text");
  EXPECT_EQ(shell_indirect_string("@" + path_text(test::helper_program()) + ",-999"), std::nullopt);
}

// Wine has no packaged applications: an ID gets no description, and the search for one leaves a
// thread's multi-threaded apartment as it was.
TEST(Win32Descriptions, StoreApplicationWithoutPackageHasNoDescriptionAndLeavesComAsItWas) {
  std::optional<std::string> description = "unset";
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  HRESULT after = E_FAIL;
  std::thread worker([&] {
    const HRESULT mta = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    description = describe_app_identity("shell:AppsFolder\\Nobody.Owns_0000000000000!App");
    after = CoGetApartmentType(&type, &qualifier);
    if (SUCCEEDED(mta)) CoUninitialize();
  });
  worker.join();
  EXPECT_EQ(description, std::nullopt);
  ASSERT_EQ(after, S_OK);
  EXPECT_EQ(type, APTTYPE_MTA);
  EXPECT_EQ(describe_store_app("Nobody.Owns_0000000000000!App",
                               [](std::string_view text, std::optional<std::string_view>) { return std::string(text); }),
            std::nullopt);
  EXPECT_EQ(store_package_install_path("Nobody.Owns_0000000000000!App"), std::nullopt);
}

}  // namespace
}  // namespace vemra::platform::windows_desktop
