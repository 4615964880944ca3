#include "platform/font_families.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

TEST(SortedFontFamilies, Cases) {
  struct Case {
    const char* name;
    std::vector<std::string> faces;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"CaseVariantsGiveOneEntryFirstSpellingStays",
       {"Verdana", "Arial", "arial", "ARIAL"}, {"Arial", "Verdana"}},
      {"LaterSpellingFirstFace", {"arial", "Arial"}, {"arial"}},
      {"BlankNamesDropped", {"   ", "", "\t", " Segoe UI "}, {"Segoe UI"}},
      {"SegoeVariants", {"segoe ui", "Segoe UI", "Consolas"}, {"Consolas", "segoe ui"}},
      {"SortedByLowerCase", {"b", "C", "a", "B"}, {"a", "b", "C"}},
      // The key of "\xC3\x89t\xC3\xA9" begins with \xC3\xA9 (é), after \xC3\xA0 (à); its own bytes \xC3\x89 sort before.
      {"SortedByUnicodeLowerCase", {"\xC3\x89t\xC3\xA9", "\xC3\xA0 la", "Zeta"}, {"Zeta", "\xC3\xA0 la", "\xC3\x89t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_font_families(c.faces), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vemra::platform
