/*
 * Tests the file helpers that look up, resolve, open, create and list paths, with most weight on
 * links. Looking up and opening follow a link to its target, while creating and listing treat the
 * link itself as the entry. Expected outcomes such as a missing path or a taken name come back as
 * values inside a successful result, so the cases check ok() first and the value after it. Where
 * the system cannot make a link, the link checks are skipped.
 */
#include "utils/file_access.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "support/links.h"
#include "support/temp_dir.h"

namespace vemra {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Resolves a path for use inside an expectation. A failure is recorded but does not end the test,
// since ASSERT macros cannot be used in a function that returns a value; the caller then gets an
// empty path.
fs::path resolved(const fs::path& path) {
  auto r = resolved_path(path);
  EXPECT_TRUE(r.ok()) << path.string() << ": " << (r.ok() ? "" : r.error().chain());
  return r.ok() ? *r : fs::path();
}

TEST(FileAccess, FactsFollowLinksAndTellMissingFromPresent) {
  TempDir dir;
  dir.write("file.txt", "12345");
  fs::create_directory(dir / "folder");
  const bool links = test::make_folder_link(dir / "folder", dir / "folder-link");
  struct Case {
    const char* path;
    bool present;
    FileKind kind;
    std::uint64_t size;
  };
  // A path below a regular file, such as file.txt/below, counts as missing just like absent/below,
  // not as an error. Sizes are compared for regular files only, so the 0 given for folders is a
  // filler.
  const Case cases[] = {
      {"file.txt", true, FileKind::Regular, 5},
      {"folder", true, FileKind::Folder, 0},
      {"absent", false, FileKind::Other, 0},
      {"absent/below", false, FileKind::Other, 0},
      {"file.txt/below", false, FileKind::Other, 0},
      {"folder-link", true, FileKind::Folder, 0},
  };
  for (const Case& c : cases) {
    if (!links && std::string(c.path) == "folder-link") continue;
    auto facts = file_facts(dir / c.path);
    ASSERT_TRUE(facts.ok()) << c.path << ": " << facts.error().chain();
    // Two levels: the outer result tells whether the lookup worked, the inner optional whether
    // anything is there.
    ASSERT_EQ(facts->has_value(), c.present) << c.path;
    if (!c.present) continue;
    EXPECT_EQ((*facts)->kind, c.kind) << c.path;
    if (c.kind == FileKind::Regular) {
      EXPECT_EQ((*facts)->size, c.size) << c.path;
    }
  }
}

// A plain prefix test would wrongly accept weatherx as below weather. The folder itself does not
// count as below itself either.
TEST(FileAccess, BelowFolderComparesWholeComponents) {
  struct Case {
    const char* path;
    bool below;
  };
#if defined(_WIN32)
  const fs::path folder = L"C:\\plugins\\weather";
  const Case cases[] = {
      {"C:\\plugins\\weather\\main.lua", true},  {"C:\\plugins\\weather\\lib\\a.lua", true},
      {"C:\\plugins\\weather", false},           {"C:\\plugins\\weatherx\\main.lua", false},
      {"C:\\plugins\\other\\main.lua", false},   {"D:\\plugins\\weather\\main.lua", false},
      {"\\\\server\\share\\weather\\main.lua", false},
  };
#else
  const fs::path folder = "/plugins/weather";
  const Case cases[] = {
      {"/plugins/weather/main.lua", true}, {"/plugins/weather/lib/a.lua", true},
      {"/plugins/weather", false},         {"/plugins/weatherx/main.lua", false},
      {"/plugins/other/main.lua", false},  {"/other/weather/main.lua", false},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(is_below_folder(fs::path(c.path), folder), c.below) << c.path;
}

TEST(FileAccess, ResolvedPathFollowsFolderLinks) {
  TempDir dir;
  dir.write("outside/secret.txt", "s");
  fs::create_directory(dir / "plugin");
  if (!test::make_folder_link(dir / "outside", dir / "plugin" / "lib")) GTEST_SKIP() << "no folder links here";
  const fs::path through = resolved(dir / "plugin" / "lib" / "secret.txt");
  EXPECT_EQ(through, resolved(dir / "outside" / "secret.txt"));
  // As written, the path lies below plugin; only after resolving does it show up in outside. Both
  // sides are resolved because the temporary folder's own path may contain links.
  EXPECT_FALSE(is_below_folder(through, resolved(dir / "plugin")));
  EXPECT_TRUE(is_below_folder(through, resolved(dir / "outside")));
  EXPECT_TRUE(is_link(dir / "plugin" / "lib"));
  EXPECT_FALSE(is_link(dir / "outside"));
  EXPECT_FALSE(is_link(dir / "outside" / "secret.txt"));
  // The missing rest of a path is kept as written below the resolved part.
  auto weak = weakly_resolved_path(dir / "plugin" / "lib" / "missing" / "x.png");
  ASSERT_TRUE(weak.ok()) << weak.error().chain();
  // lib is a link and gets resolved, while missing/x.png does not exist and is appended unchanged.
  EXPECT_EQ(*weak, resolved(dir / "outside") / "missing" / "x.png");
}

TEST(FileAccess, OpenedFileNamesWhatWasOpened) {
  TempDir dir;
  dir.write("outside/data.txt", "payload");
  fs::create_directory(dir / "plugin");
  auto plain = open_for_reading(dir / "outside" / "data.txt");
  ASSERT_TRUE(plain.ok()) << plain.error().chain();
  EXPECT_EQ(plain->facts().kind, FileKind::Regular);
  EXPECT_EQ(plain->facts().size, 7u);
  EXPECT_EQ(plain->resolved(), resolved(dir / "outside" / "data.txt"));
  // Reading consumes the opened file through the move, so facts and resolved path are checked
  // before it. The limit of 7 is exactly the length of "payload".
  auto text = std::move(*plain).read_limited(7);
  ASSERT_TRUE(text.ok()) << text.error().chain();
  EXPECT_EQ(*text, "payload");

  auto folder = open_for_reading(dir / "plugin");
  // Opening a folder succeeds, so a caller has to look at the kind before it reads.
  ASSERT_TRUE(folder.ok()) << folder.error().chain();
  EXPECT_EQ(folder->facts().kind, FileKind::Folder);

  if (!test::make_folder_link(dir / "outside", dir / "plugin" / "lib")) GTEST_SKIP() << "no folder links here";
  auto linked = open_for_reading(dir / "plugin" / "lib" / "data.txt");
  ASSERT_TRUE(linked.ok()) << linked.error().chain();
  // The opened file reports its real location in outside, not the name through lib by which it was
  // asked for.
  EXPECT_EQ(linked->resolved(), resolved(dir / "outside" / "data.txt"));
}

TEST(FileAccess, NewFilesAreCreatedOnlyUnderFreeNames) {
  TempDir dir;
  const fs::path taken = dir.write("taken.bin", "old");
  fs::create_directory(dir / "folder");

  auto fresh = create_new_file(dir / "fresh.bin", "new bytes");
  ASSERT_TRUE(fresh.ok()) << fresh.error().chain();
  EXPECT_TRUE(*fresh);
  EXPECT_EQ(test::read_file(dir / "fresh.bin"), "new bytes");

  for (const fs::path& name : {taken, dir / "folder"}) {
    auto again = create_new_file(name, "other");
    // A taken name is a successful call that yields false, whether a file or a folder holds it; an
    // error is kept for other failures.
    ASSERT_TRUE(again.ok()) << again.error().chain();
    EXPECT_FALSE(*again) << name.string();
  }
  EXPECT_EQ(test::read_file(taken), "old");

  // A dangling link is a taken name: nothing is written through it to where it points.
  if (!test::make_file_link(dir / "target.bin", dir / "link.bin")) GTEST_SKIP() << "no file links here";
  auto through = create_new_file(dir / "link.bin", "x");
  ASSERT_TRUE(through.ok()) << through.error().chain();
  EXPECT_FALSE(*through);
  EXPECT_FALSE(fs::exists(dir / "target.bin"));
}

TEST(FileAccess, ListingReportsLinksAsNoFolders) {
  TempDir dir;
  dir.write("list/a.txt", "abc");
  fs::create_directory(dir / "list" / "sub");
  const bool links = test::make_folder_link(dir / "list" / "sub", dir / "list" / "sub-link");
  auto listed = list_folder(dir / "list", 100);
  ASSERT_TRUE(listed.ok()) << listed.error().chain();
  ASSERT_TRUE(listed->has_value());
  auto entries = **listed;
  // Directory order is unspecified, so sorting by name fixes the indexes below: a.txt, sub, then
  // sub-link if the link could be made.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), links ? 3u : 2u);
  EXPECT_EQ(entries[0].name, fs::path("a.txt"));
  EXPECT_FALSE(entries[0].is_dir);
  EXPECT_EQ(entries[0].size, 3);
  EXPECT_EQ(entries[1].name, fs::path("sub"));
  EXPECT_TRUE(entries[1].is_dir);
  if (links) {
    EXPECT_EQ(entries[2].name, fs::path("sub-link"));
    // The link points to a folder yet is not reported as one, unlike file_facts, which follows it.
    // Code that descends into entries marked is_dir thus stays out of linked folders.
    EXPECT_FALSE(entries[2].is_dir);
  }

  // The second argument caps the number of entries: with at least two present, a cap of 1 returns
  // one of them and no error.
  auto bounded = list_folder(dir / "list", 1);
  ASSERT_TRUE(bounded.ok());
  EXPECT_EQ((*bounded)->size(), 1u);

  auto missing = list_folder(dir / "absent", 100);
  ASSERT_TRUE(missing.ok()) << missing.error().chain();
  // A missing folder is a success without a value, which keeps it apart from an empty folder and
  // from the OS error that listing a regular file gives.
  EXPECT_FALSE(missing->has_value());

  auto file = list_folder(dir / "list" / "a.txt", 100);
  ASSERT_FALSE(file.ok());
  EXPECT_NE(file.error().os_code(), 0);
}

}  // namespace
}  // namespace vemra
