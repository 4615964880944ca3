// Windows discovery's own rules and walks under wine: canonical paths, the Start-menu folders
// and their links, and the registry texts of Control Panel classes.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "platform/shell_launch.h"
#include "platform/win_util.h"
#include "platform/windows/windows_discovery_p.h"
#include "support/temp_dir.h"
#include "utils/native_path.h"

namespace vemra::platform::windows_desktop {
namespace {

namespace fs = std::filesystem;

TEST(Win32CanonicalPath, NormalFormIsLowerCaseWithBackslashes) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"C:/Program Files/App/../App/./APP.exe", "c:\\program files\\app\\app.exe"},
      {"\\\\server\\share\\Tools\\x.exe", "\\\\server\\share\\tools\\x.exe"},
      {"file:///C:/Tools/a%20b.exe", "c:\\tools\\a b.exe"},
      {"file://server/share/x.exe", "\\\\server\\share\\x.exe"},
      {"file://localhost/C:/Tools/X.exe", "c:\\tools\\x.exe"},
      {"file:///C:/../x", "c:\\x"},  // ".." stops at the drive
      {"file://C:/x", "c:\\x"},      // a drive where the host would be
      {" FILE:///c|/Tools/x.exe?v=1#top ", "c:\\tools\\x.exe"},
      {"shell:pidl64:AbC-_", "shell:pidl64:AbC-_"},
      {"SHELL:PIDL64:AbC", "shell:pidl64:abc"},
      {"C:\\..\\x", "x"},
      {"  D:\\Games\\ÉCOLE.EXE  ", "d:\\games\\école.exe"},
      {"C:\\a\\\\b\\", "c:\\a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_canonical_file_path(c.in), c.out) << c.in;
}

TEST(Win32CanonicalPath, FileUrlsNeedADriveOrAHost) {
  EXPECT_EQ(windows_path_of_file_url("file:///tools/x.exe"), std::nullopt);
  EXPECT_EQ(windows_path_of_file_url("file:///C:/bad%FF.exe"), std::nullopt);
  EXPECT_EQ(windows_path_of_file_url("https://example.com/x"), std::nullopt);
  EXPECT_EQ(windows_path_of_file_url("FILE:///c|/x"), "c:\\x");
}

TEST(Win32CanonicalPath, ShortNamesAreMadeLongAndLinksResolvedOnRequest) {
  test::TempDir dir;
  const fs::path file = dir.path() / L"Long Folder Name" / L"Some Program.exe";
  fs::create_directories(file.parent_path());
  std::ofstream(file).put('x');
  const std::string want = windows_canonical_file_path(path_text(file));
  wchar_t short_name[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(file.c_str(), short_name, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_NE(std::wstring(short_name).find(L'~'), std::wstring::npos) << "no short names on this volume";
  EXPECT_EQ(windows_canonical_file_path(windows::utf8_from_wide(short_name)), want);

  test::ScopedEnv resolve("VEMRA_RESOLVE_LINKS", "");
  const std::string resolved = windows_canonical_file_path(path_text(file));
  // The final path carries the extended-length prefix; its rest is the same file.
  EXPECT_TRUE(resolved.ends_with("long folder name\\some program.exe")) << resolved;
}

TEST(Win32ControlPanel, ClassNameComesFromTheRegistryForAWellFormedParsingName) {
  const char* guid = "1B9D9A3C-0F3E-4C6B-9C51-7E2A9D0F4A11";
  // Written through the classes root itself: wine does not merge the user's classes into it.
  const std::wstring key = L"CLSID\\{" + windows::wide_from_utf8(guid) + L"}";
  const std::wstring value = L"Vemra.TestPanel";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"System.ApplicationName", REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const std::string view = "::{26EE0668-A00A-44D7-9371-BEB064C98683}";
  const std::string good = view + "\\0\\::{" + guid + "}";
  EXPECT_EQ(control_panel_class_name(good), "Vemra.TestPanel");
  EXPECT_EQ(control_panel_class_name(view + "\\1\\::{" + guid + "}"), std::nullopt);
  EXPECT_EQ(control_panel_class_name(good + "x"), std::nullopt);
  EXPECT_EQ(control_panel_class_name(view + "\\0\\::{not-a-guid}"), std::nullopt);

  const std::wstring blank = L"   ";
  RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"System.ApplicationName", REG_SZ, blank.c_str(),
                  static_cast<DWORD>((blank.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(control_panel_class_name(good), std::nullopt);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

TEST(Win32ControlPanel, GuidTextsAndRegistryStrings) {
  const auto guid = parse_guid_text("00112233-4455-6677-8899-aabbccddeeff");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(guid->Data1, 0x00112233u);
  EXPECT_EQ(guid->Data2, 0x4455);
  EXPECT_EQ(guid->Data3, 0x6677);
  EXPECT_EQ(guid->Data4[0], 0x88);
  EXPECT_EQ(guid->Data4[7], 0xFF);
  for (const char* bad : {"{00112233-4455-6677-8899-aabbccddeeff}", "0011223-4455-6677-8899-aabbccddeeff0",
                          "00112233-4455-6677-8899", "0011223g-4455-6677-8899-aabbccddeeff"}) {
    EXPECT_EQ(parse_guid_text(bad), std::nullopt) << bad;
  }

  const wchar_t* key = L"Software\\Vemra\\Test";
  windows::RegistryKey k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  const wchar_t twice_nul[] = L"text\0\0";
  RegSetValueExW(k.get(), L"sz", 0, REG_SZ, reinterpret_cast<const BYTE*>(twice_nul), sizeof twice_nul);
  RegSetValueExW(k.get(), L"expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(L"%WINDIR%"), 18);
  const DWORD number = 7;
  RegSetValueExW(k.get(), L"dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  EXPECT_EQ(read_registry_string(k.get(), L"sz"), "text");
  EXPECT_EQ(read_registry_string(k.get(), L"expand"), "%WINDIR%");
  EXPECT_EQ(read_registry_string(k.get(), L"dword"), std::nullopt);
  EXPECT_EQ(read_registry_string(k.get(), L"missing"), std::nullopt);
  k.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vemra");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Vemra");
}

TEST(Win32ControlPanel, IdListTargetsDecodeBackToTheirBytes) {
  // One item of n - 2 bytes and the terminator: every remainder of the base64 groups.
  for (std::size_t n : {4u, 5u, 6u, 67u}) {
    std::vector<std::uint8_t> list(n, 0);
    list[0] = static_cast<std::uint8_t>(n - 2);
    for (std::size_t i = 2; i + 2 < n; ++i) list[i] = static_cast<std::uint8_t>(0xF8 + i);
    const std::string target = shell_id_list_target(list);
    EXPECT_EQ(target.find_first_of("+/=", 13), std::string::npos) << target;
    EXPECT_EQ(decode_shell_id_list(target), list) << target;
  }
}

TEST(Win32ControlPanel, WalkReadsNamesAndIdListsOfAShellFolder) {
  // Wine's Control Panel folder lists no items, so the walk is shown on a folder of files;
  // the Control Panel folder itself is still parsed, bound and enumerated without a failure.
  std::vector<std::string> traces;
  walk_shell_folder("shell:ControlPanelFolder", [&](std::string_view t) { traces.emplace_back(t); });
  EXPECT_TRUE(traces.empty()) << traces.front();

  test::TempDir dir;
  dir.write("Alpha.txt", "a");
  dir.write("Beta.txt", "b");
  auto entries = walk_shell_folder(path_text(dir.path()));
  ASSERT_EQ(entries.size(), 2u);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.parsing_name < b.parsing_name; });
  EXPECT_EQ(entries[0].parsing_name, path_text(dir.path() / L"Alpha.txt"));
  ASSERT_TRUE(entries[0].title.has_value());
  EXPECT_TRUE(entries[0].title->starts_with("Alpha")) << *entries[0].title;
  for (const auto& e : entries) {
    ASSERT_TRUE(e.pidl_path.has_value());
    // Every entry can be started and drawn from its ID-list target.
    EXPECT_TRUE(decode_shell_id_list(*e.pidl_path).has_value()) << *e.pidl_path;
  }
  std::vector<std::string> parse_traces;
  EXPECT_TRUE(walk_shell_folder("C:\\no\\such\\vemra-folder", [&](std::string_view t) { parse_traces.emplace_back(t); })
                  .empty());
  EXPECT_EQ(parse_traces, std::vector<std::string>{"Control Panel parse failed"});
}

}  // namespace
}  // namespace vemra::platform::windows_desktop
