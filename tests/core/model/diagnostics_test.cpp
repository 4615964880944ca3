/*
 * Pins the exact debug text of pairs, scores, evidence names, launch entries and icons. Each test
 * builds a value, turns it into a string through debug_text or a writer that appends to a string,
 * and compares the whole text, so a change in spacing, field order or escaping shows up.
 */
#include "core/model/diagnostics.h"

#include <gtest/gtest.h>

#include "core/model/debug_text.h"
#include "core/model/launch_entry.h"

namespace vemra {
namespace {

TEST(DiagnosticsTest, PerSourceCountsPrintAsListOfPairs) {
  const std::vector<std::pair<DiscoverySource, std::size_t>> counts = {{DiscoverySource::StartMenu, 12},
                                                                       {DiscoverySource::Desktop, 3}};
  EXPECT_EQ(debug_text(counts), "[(StartMenu, 12), (Desktop, 3)]");
  EXPECT_EQ(debug_text(std::vector<int>{}), "[]");
}

TEST(DiagnosticsTest, MatchScoreAndEvidenceForms) {
  std::string out;
  // Both numbers are signed in the output, and the role is printed bare, without quotes.
  write_match_score(out, 5, "Name", -3, true);
  EXPECT_EQ(out, "MatchScore { class: 5, role: Name, quality: -3, strong: true }");
  EXPECT_EQ(debug_text(AssociationEvidence::FilesystemTarget), "FilesystemTarget");
}

TEST(DiagnosticsTest, LaunchEntryDebugTextNamesEveryField) {
  // The quotes inside the path check escaping, and the unset working directory next to a set icon
  // shows both forms of an optional.
  LaunchEntry entry{AppSource::custom("x"), Path("/a \"b\""), Path("/t"), "-v", std::nullopt,
                    IconSpec::system_indexed("/i.exe", -2)};
  EXPECT_EQ(debug_text(entry),
            R"(LaunchEntry { source: Custom("x"), path: "/a \"b\"", target: "/t", arguments: "-v", )"
            R"(working_directory: None, icon: Some(SystemIndexed { path: "/i.exe", index: -2 }) })");
  // Swaps the two optionals, so each has been seen as Some and as None.
  entry.working_directory = Path("/w");
  entry.icon.reset();
  EXPECT_EQ(debug_text(entry), R"(LaunchEntry { source: Custom("x"), path: "/a \"b\"", target: "/t", arguments: "-v", )"
                               R"(working_directory: Some("/w"), icon: None })");
}

TEST(DiagnosticsTest, IconDebugTexts) {
  struct Case {
    IconSpec icon;
    std::string text;
  };
  const Case cases[] = {
      {IconSpec::calculator(), "Calculator"},
      {IconSpec::resource("/r.svg"), R"(Resource("/r.svg"))"},
      {IconSpec::system("/s"), R"(System("/s"))"},
      {IconSpec::default_open("https://x"), R"(DefaultOpen("https://x"))"},
      {IconSpec::named("weather"), R"(Named("weather"))"},
      {IconSpec::remote("u\t"), R"(Remote("u\t"))"},
#if defined(_WIN32)  // a byte that is not UTF-8 reads as U+FFFD into the UTF-16 path
      {IconSpec::resource(std::string("/\xFF\x01")), "Resource(\"/\xEF\xBF\xBD\\u{1}\")"},
#else
      {IconSpec::resource(std::string("/\xFF\x01")), R"(Resource("/\xff\u{1}"))"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.icon), c.text);
}

}  // namespace
}  // namespace vemra
