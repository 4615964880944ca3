#include "core/model/path.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "support/temp_dir.h"

namespace vemra {
namespace {

TEST(PathTest, EqualityComparesComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"/usr/bin/x", "/usr/bin/x", true},
      {"/usr//bin/x", "/usr/bin/x", true},
      {"/usr/bin/", "/usr/bin", true},
      {"/usr/./bin", "/usr/bin", true},
      {"/usr/bin/.", "/usr/bin", true},
      {"//usr/bin", "/usr/bin", true},
      {"/usr/Bin", "/usr/bin", false},   // letter case matters
      {"usr/bin", "/usr/bin", false},    // relative is not absolute
      {"./a", "a", false},               // a leading "." stays
      {"/a/../b", "/b", false},          // ".." is a component
      {"/a\\b", "/a/b", false},          // backslash is no separator here
      {"", "", true},
      {"", "/", false},
      {"a/b", "a/bc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Path(c.a) == Path(c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(Path(c.b) == Path(c.a), c.equal) << c.b << " vs " << c.a;
    if (c.equal) {
      EXPECT_EQ(std::hash<Path>{}(Path(c.a)), std::hash<Path>{}(Path(c.b))) << c.a;
    }
  }
}

TEST(PathTest, InvalidUtf8PathHasNoTextForm) {
  const Path bad(std::string("/tmp/caf\xE9.txt"));
  EXPECT_FALSE(path_is_valid_utf8(bad.fs()));
  const auto text = path_to_utf8(bad.fs());
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
  const auto good = path_to_utf8(Path("/tmp/caf\xC3\xA9.txt").fs());
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "/tmp/caf\xC3\xA9.txt");
}

TEST(PathTest, ScannerSkipsFileWithNonUtf8NameAndTracesIt) {
  test::TempDir dir;
  const auto bad = dir.write(std::string("caf\xE9.desktop"), "x");
  test::ScopedEnv env("VEMRA_PROVIDER_DEBUG", "1");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(accept_scanned_path(bad, "desktop entry"));
  EXPECT_TRUE(accept_scanned_path(dir / "cafe.desktop", "desktop entry"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[provider] skipped desktop entry with a name that is not valid UTF-8: \"" + dir.path().native() +
                     "/caf\\xe9.desktop\"\n");
}

TEST(PathTest, ScannerSkipsSilentlyWithoutTraceVariable) {
  test::ScopedEnv a("VEMRA_PROVIDER_DEBUG", nullptr);
  test::ScopedEnv b("VEMRA_ALL_PROVIDER_DEBUG", nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(accept_scanned_path(std::string("/x/\xFF")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vemra
