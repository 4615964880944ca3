/*
 * Checks the pure steps around an index query, with no index involved: writing the filter,
 * choosing how many files to ask for, naming an entry and merging the answers into one page.
 */
#include "providers/dynamic/index_query.h"

#include <gtest/gtest.h>

namespace vemra::file_search {
namespace {

TEST(IndexQuery, FilterDoublesQuotesInsideTheQuotedText) {
  EXPECT_EQ(windows_search_filter("report"), "System.FileName:~=\"report\"");
  EXPECT_EQ(windows_search_filter("a \"b\""), "System.FileName:~=\"a \"\"b\"\"\"");
}

TEST(IndexQuery, EachVolumeIsAskedForOffsetPlusCountAtMost256) {
  struct Case {
    std::uint64_t offset, count;
    std::size_t files;
  };
  for (const Case& c : {Case{0, 30, 30}, Case{250, 30, 256}, Case{226, 30, 256}, Case{225, 30, 255},
                        Case{0, ~std::uint64_t{0}, 256}, Case{255, 0, 255}}) {
    // Each volume is asked from its start, because the offset applies after merging: 225 + 30 asks
    // for 255, while 250 + 30 stops at 256.
    EXPECT_EQ(index_files_per_root(c.offset, c.count), c.files) << c.offset << "+" << c.count;
  }
}

TEST(IndexQuery, NameIsTheLastComponentOrTheWholeRoot) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A trailing separator is ignored unless nothing would remain, as with "C:\" and "/".
  for (const Case& c : {Case{"C:\\Users\\a\\report.txt", "report.txt"}, Case{"C:\\Users\\", "Users"},
                        Case{"C:\\", "C:\\"}, Case{"/home/a/b", "b"}, Case{"/", "/"}, Case{"plain", "plain"}}) {
    EXPECT_EQ(index_entry_name(c.path), c.name) << c.path;
  }
}

TEST(IndexQuery, AnswersAreSortedFoldedAndPaged) {
  std::vector<FileSearchEntry> entries = {
      {"b", "D:\\b"}, {"A", "C:\\X\\A"}, {"a", "C:\\x\\a"}, {"c", "C:\\c"}, {"z", "c:\\Z"}};
  // With true for the second argument, the failed volume is ignored.
  auto all = merge_index_answers(entries, true, {"E:\\: failed"}, 0, 30);
  ASSERT_TRUE(all.ok());
  // Same path but for case: the one that sorts first by its bytes stays.
  EXPECT_EQ(*all, (std::vector<FileSearchEntry>{{"c", "C:\\c"}, {"A", "C:\\X\\A"}, {"z", "c:\\Z"}, {"b", "D:\\b"}}));
  // Paging comes after folding, so the dropped twin takes up no place.
  auto page = merge_index_answers(entries, true, {}, 1, 2);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(*page, (std::vector<FileSearchEntry>{{"A", "C:\\X\\A"}, {"z", "c:\\Z"}}));

  // With false, collected failures become one error; without failures the answer is merely empty.
  auto failed = merge_index_answers({}, false, {"C:\\: no index", "D:\\: gone"}, 0, 30);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Windows Search could not query any local volume: C:\\: no index; D:\\: gone");
  auto nothing = merge_index_answers({}, false, {}, 0, 30);
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing->empty());
}

}  // namespace
}  // namespace vemra::file_search
