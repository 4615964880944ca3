#include "utils/path_fingerprint.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/fnv1a.h"

namespace vemra {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A fixed time, so trees built at different moments can be compared.
const fs::file_time_type kFixed = fs::file_time_type::clock::now() - std::chrono::hours(24);

TEST(PathFingerprint, EmptyListIsTheOffsetBasis) {
  EXPECT_EQ(fingerprint_path_list({}), 0xcbf29ce484222325ULL);
}

TEST(PathFingerprint, MissingPathIsItsTextAndOneZeroByte) {
  // Stored fingerprints are compared with new ones: the value of a fixed input never changes.
  EXPECT_EQ(fingerprint_path_list({fs::path("vemra-missing-entry")}), 0x23f50507a4dac69eULL);
  TempDir dir;
  fs::path missing = dir / "missing";
  std::string text = missing.string();
  text.push_back('\0');
  EXPECT_EQ(fingerprint_path_list({missing}), fnv1a_add(kFnv1aOffsetBasis, text));
}

TEST(PathFingerprint, MissingPathAndEmptyFileDiffer) {
  TempDir dir;
  fs::path p = dir / "x";
  std::uint64_t missing = fingerprint_path_list({p});
  dir.write("x", "");
  EXPECT_NE(fingerprint_path_list({p}), missing);
}

TEST(PathFingerprint, ChangesBelowAListedFolderChangeTheFingerprint) {
  TempDir dir;
  dir.write("apps/a.desktop", "a");
  dir.write("apps/sub/b.desktop", "b");
  fs::path apps = dir / "apps";
  std::uint64_t before = fingerprint_path_list({apps});
  EXPECT_EQ(fingerprint_path_list({apps}), before);  // stable while nothing changes

  struct Step {
    const char* what;
    void (*change)(const TempDir&);
  };
  const Step steps[] = {
      {"new size", [](const TempDir& d) { d.write("apps/sub/b.desktop", "bigger"); }},
      {"new time",
       [](const TempDir& d) { fs::last_write_time(d / "apps/sub/b.desktop", kFixed); }},
      {"new file", [](const TempDir& d) { d.write("apps/sub/c.desktop", ""); }},
      {"rename",
       [](const TempDir& d) { fs::rename(d / "apps/sub/c.desktop", d / "apps/sub/d.desktop"); }},
  };
  std::uint64_t last = before;
  for (const Step& s : steps) {
    s.change(dir);
    std::uint64_t now = fingerprint_path_list({apps});
    EXPECT_NE(now, last) << s.what;
    last = now;
  }
}

#if !defined(_WIN32)  // folder times cannot be set there
TEST(PathFingerprint, ListOrderMattersButFolderListingOrderDoesNot) {
  TempDir one, two;
  // The same names, sizes and times, created in opposite orders.
  auto build = [](const TempDir& d, bool reverse) {
    const char* names[] = {"alpha", "beta", "gamma", "Zeta", "_under"};
    for (int i = 0; i < 5; ++i) {
      const char* n = names[reverse ? 4 - i : i];
      d.write(std::string("tree/") + n, n);
      fs::last_write_time(d / "tree" / n, kFixed);
    }
    fs::last_write_time(d / "tree", kFixed);
  };
  build(one, false);
  build(two, true);
  // Same relative layout under two different roots: compare with the root renamed away by
  // hashing from inside each root.
  fs::path before = fs::current_path();
  fs::current_path(one.path());
  std::uint64_t a = fingerprint_path_list({"tree"});
  fs::current_path(two.path());
  std::uint64_t b = fingerprint_path_list({"tree"});
  fs::current_path(before);
  EXPECT_EQ(a, b);

  EXPECT_NE(fingerprint_path_list({one / "tree", two / "tree"}), fingerprint_path_list({two / "tree", one / "tree"}));
}
#endif

#if !defined(_WIN32)
TEST(PathFingerprint, LinksAreFingerprintedThemselvesAndNeverFollowed) {
  TempDir dir;
  dir.write("real/inside.txt", "1");
  fs::create_directory(dir / "listed");
  fs::create_directory_symlink(dir / "real", dir / "listed" / "link");
  std::uint64_t before = fingerprint_path_list({dir / "listed"});
  dir.write("real/inside.txt", "changed size");
  dir.write("real/new.txt", "");
  EXPECT_EQ(fingerprint_path_list({dir / "listed"}), before);
}

TEST(PathFingerprint, DeepTreeIsWalkedWithoutRunningOutOfStack) {
  TempDir dir;
  fs::path p = dir / "d";
  std::string rel = "d";
  for (int i = 0; i < 300; ++i) rel += "/n";
  fs::create_directories(dir / rel);
  std::uint64_t a = fingerprint_path_list({p});
  dir.write(rel + "/leaf", "x");
  EXPECT_NE(fingerprint_path_list({p}), a);
}
#endif

}  // namespace
}  // namespace vemra
