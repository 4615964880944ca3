#include "utils/guid.h"

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(ParseGuidText, AcceptsOnlyTheFiveGroupForm) {
  const auto guid = parse_guid_text("ED7BA470-8e54-465E-825C-99712043E01C");
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->data1, 0xED7BA470u);
  EXPECT_EQ(guid->data2, 0x8E54u);
  EXPECT_EQ(guid->data3, 0x465Eu);
  EXPECT_EQ(guid->data4, (std::array<std::uint8_t, 8>{0x82, 0x5C, 0x99, 0x71, 0x20, 0x43, 0xE0, 0x1C}));
  for (const char* bad : {"{ED7BA470-8E54-465E-825C-99712043E01C}", "ED7BA470-8E54-465E-825C-99712043E01",
                          "ED7BA470-8E54-465E-825C-99712043E01C-00", "ED7BA470-8E54-465E-825C99712043E01C",
                          "GD7BA470-8E54-465E-825C-99712043E01C", ""}) {
    EXPECT_FALSE(parse_guid_text(bad)) << bad;
  }
}

}  // namespace
}  // namespace vemra
