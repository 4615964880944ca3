/*
 * Checks how enum values turn into names and back, above all for AppSource, which can hold a free
 * text besides its fixed kinds. Parsing tries the fixed names and falls back to a custom source,
 * so it has no error result.
 */
#include "core/model/enums.h"

#include <gtest/gtest.h>

#include "core/model/debug_text.h"

namespace vemra {
namespace {

TEST(EnumsTest, ParseAppSourceMapsEveryOtherTextToCustom) {
  struct Case {
    std::string text;
    AppSource expected;
  };
  // Matching is exact: a trailing space or a small first letter is enough to make a custom source.
  // The word Custom is no fixed kind either and becomes a custom source holding that word.
  const Case cases[] = {
      {"Desktop", AppSource{AppSourceKind::Desktop}},
      {"CustomDirectories", AppSource{AppSourceKind::CustomDirectories}},
      {"Custom", AppSource::custom("Custom")},
      {"", AppSource::custom("")},
      {"ControlPanel ", AppSource::custom("ControlPanel ")},
      {"desktop", AppSource::custom("desktop")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_app_source(c.text), c.expected) << c.text;
  }
}

TEST(EnumsTest, AppSourceNameIsTheCustomTextItself) {
  EXPECT_EQ(app_source_name(AppSource{AppSourceKind::ExecutionAlias}), "ExecutionAlias");
  EXPECT_EQ(app_source_name(AppSource::custom("plugin:x")), "plugin:x");
  std::string shown;
  display_app_source(shown, AppSource::custom("Desktop"));
  EXPECT_EQ(shown, "Desktop");
  // A custom text that names a unit variant comes back as that variant.
  EXPECT_EQ(parse_app_source(app_source_name(AppSource::custom("Desktop"))), AppSource{AppSourceKind::Desktop});
}

// A custom source named Desktop differs from the real Desktop kind in memory, even though both
// show the same name.
TEST(EnumsTest, CustomSourcesCompareTheirText) {
  EXPECT_EQ(AppSource::custom("a"), AppSource::custom("a"));
  EXPECT_NE(AppSource::custom("a"), AppSource::custom("A"));
  EXPECT_NE(AppSource::custom("Desktop"), AppSource{AppSourceKind::Desktop});
}

TEST(EnumsTest, DebugTextEscapesCustomText) {
  std::string out;
  fmt_app_source(out, AppSource::custom("say \"hi\"\\\n"));
  EXPECT_EQ(out, R"(Custom("say \"hi\"\\\n"))");
  EXPECT_EQ(debug_text(std::vector<AppSource>{AppSource{AppSourceKind::StartMenu}, AppSource::custom("x")}),
            R"([StartMenu, Custom("x")])");
}

// AppSource and DiscoverySource have similar but separate name sets, so Package and PackagedApps
// are each known to one of them and must not be exchanged.
TEST(EnumsTest, NamesAreNotShared) {
  EXPECT_TRUE(visit_discovery_source_name("PackagedApps").has_value());
  EXPECT_FALSE(visit_app_source_name("PackagedApps").has_value());
  EXPECT_TRUE(visit_app_source_name("Package").has_value());
  EXPECT_FALSE(visit_discovery_source_name("Package").has_value());
  EXPECT_FALSE(visit_result_category("calculator").has_value());
  EXPECT_EQ(visit_result_category("Calculator"), ResultCategory::Calculator);
}

}  // namespace
}  // namespace vemra
