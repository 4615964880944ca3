#include "platform/launch_arguments.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

using Args = std::vector<std::string>;

TEST(LaunchArguments, SplitsByTheCommandLineRules) {
  struct Case { const char* text; Args argv; };
  const Case cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},        // backslashes alone are literal
      {R"(\"a\")", {R"("a")"}},                     // 2n+1 backslashes: n and a literal quote
      {R"("C:\My Dir\\" x)", {R"(C:\My Dir\)", "x"}},  // 2n backslashes before a quote: n, quote closes
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("" x)", {"", "x"}},
      {R"(ab"c d"e)", {"abc de"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_launch_arguments(c.text), c.argv) << c.text;
}

TEST(LaunchArguments, QuotedArgumentsSplitBackUnchanged) {
  const Args args = {R"(C:\My Files\)", "plain", "", "with \"quotes\"", R"(back\\"slash)", "tab\there", R"(end\\)",
                     "new\nline"};
  const auto text = join_launch_arguments(args);
  EXPECT_EQ(quote_launch_argument(R"(C:\My Files\)"), R"("C:\My Files\\")");
  EXPECT_EQ(quote_launch_argument(R"(C:\Files\)"), R"(C:\Files\)");  // no quotes, nothing doubled
  EXPECT_EQ(quote_launch_argument(""), R"("")");
  EXPECT_EQ(split_launch_arguments(text), args) << text;
}

}  // namespace
}  // namespace vemra::platform
