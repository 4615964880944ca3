/*
 * Checks when two paths count as equal, how a path becomes UTF-8 text, and how the scanner treats
 * a file name that has no such text. The comparison test drives one table through a column of
 * expected results per platform. The scanner tests control environment variables and capture
 * stderr, so both the verdict and the exact trace output are pinned down.
 */
#include "core/model/path.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace vemra {
namespace {

TEST(PathTest, EqualityComparesComponents) {
  // The one place where the platforms differ: Windows also splits at backslashes, and a leading
  // pair of separators names a network share there.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
    // Differs from equal just in rows that hold a backslash or start with two slashes.
    bool equal_on_windows;
  };
  const Case cases[] = {
      {"/usr/bin/x", "/usr/bin/x", true, true},
      {"/usr//bin/x", "/usr/bin/x", true, true},
      {"/usr/bin/", "/usr/bin", true, true},
      {"/usr/./bin", "/usr/bin", true, true},
      {"/usr/bin/.", "/usr/bin", true, true},
      {"//usr/bin", "/usr/bin", true, false},
      {"/usr/Bin", "/usr/bin", false, false},   // letter case matters
      {"usr/bin", "/usr/bin", false, false},    // relative is not absolute
      {"./a", "a", false, false},               // a leading "." stays
      {"/a/../b", "/b", false, false},          // ".." is a component
      {"/a\\b", "/a/b", false, true},
      {"C:\\Users\\a", "C:/Users//a/", false, true},
      {"C:\\Users\\.\\a", "C:\\Users\\a", false, true},
      {"C:\\a", "c:\\a", false, false},
      {"C:a", "C:\\a", false, false},
      {"\\\\server\\share", "\\server\\share", false, false},
      {"", "", true, true},
      {"", "/", false, false},
      {"a/b", "a/bc", false, false},
  };
#if defined(_WIN32)
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  for (const Case& c : cases) {
    const bool equal = kWindows ? c.equal_on_windows : c.equal;
    EXPECT_EQ(Path(c.a) == Path(c.b), equal) << c.a << " vs " << c.b;
    // Comparing in both orders catches an equality that treats its two sides differently.
    EXPECT_EQ(Path(c.b) == Path(c.a), equal) << c.b << " vs " << c.a;
    // Equal paths must hash alike, or an unordered container could hold "/usr//bin/x" and
    // "/usr/bin/x" as separate keys. Unequal paths may collide, so nothing is asserted for them.
    if (equal) {
      EXPECT_EQ(std::hash<Path>{}(Path(c.a)), std::hash<Path>{}(Path(c.b))) << c.a;
    }
  }
}

TEST(PathTest, InvalidUtf8PathHasNoTextForm) {
  const Path bad(test::path_without_utf8_form());
  EXPECT_FALSE(path_is_valid_utf8(bad.fs()));
  const auto text = path_to_utf8(bad.fs());
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
  const auto good = path_to_utf8(Path("/tmp/caf\xC3\xA9.txt").fs());
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "/tmp/caf\xC3\xA9.txt");
}

#if !defined(_WIN32)  // such a name cannot be made on Windows
TEST(PathTest, ScannerSkipsFileWithNonUtf8NameAndTracesIt) {
  test::TempDir dir;
  // In UTF-8 the byte E9 opens a three-byte sequence, and the "." after it cannot continue one, so
  // the name is invalid.
  const auto bad = dir.write(std::string("caf\xE9.desktop"), "x");
  test::ScopedEnv env("VEMRA_PROVIDER_DEBUG", "1");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(accept_scanned_path(bad, "desktop entry"));
  // This file is never created here, so acceptance cannot depend on its existence.
  EXPECT_TRUE(accept_scanned_path(dir / "cafe.desktop", "desktop entry"));
  const std::string err = testing::internal::GetCapturedStderr();
  // The doubled backslash means the trace shows the bad byte as the four characters \xe9, not raw.
  // Matching the whole output also proves that the accepted path left no trace.
  EXPECT_EQ(err, "[provider] skipped desktop entry with a name that is not valid UTF-8: \"" + dir.path().native() +
                     "/caf\\xe9.desktop\"\n");
}

#endif

TEST(PathTest, ScannerSkipsSilentlyWithoutTraceVariable) {
  test::ScopedEnv a("VEMRA_PROVIDER_DEBUG", nullptr);
  test::ScopedEnv b("VEMRA_ALL_PROVIDER_DEBUG", nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(accept_scanned_path(test::path_without_utf8_form()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vemra
