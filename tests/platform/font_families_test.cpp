#include "platform/font_families.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_font_families(c.faces, ascii_lower), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vemra::platform
