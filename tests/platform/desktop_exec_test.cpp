#include "platform/desktop_exec.h"

#include <gtest/gtest.h>

#include "platform/desktop_entry.h"

namespace vemra::platform {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopExec, SplitsQuotedArguments) {
  struct Case { const char* exec; Args argv; };
  const Case cases[] = {
      {"prog  a\tb", {"prog", "a", "b"}},
      {R"("/opt/My App/run" "x \"y\" \$HOME \`z\` \\ w")", {"/opt/My App/run", R"(x "y" $HOME `z` \ w)"}},
      {"sh -c 'echo $HOME; ls'", {"sh", "-c", "echo $HOME; ls"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {R"(prog \$HOME)", {"prog", "$HOME"}},
  };
  for (const auto& c : cases) {
    auto argv = split_exec_line(c.exec);
    ASSERT_TRUE(argv.ok()) << c.exec << ": " << argv.error().chain();
    EXPECT_EQ(*argv, c.argv) << c.exec;
  }
  EXPECT_FALSE(split_exec_line("prog \"open").ok());
  EXPECT_FALSE(split_exec_line("   ").ok());
}

TEST(DesktopExec, ExpandsFieldCodes) {
  ExecContext ctx;
  ctx.items = {"file:///tmp/a%20b.txt", "/tmp/c.txt"};
  ctx.icon = "app-icon";
  ctx.name = "My App";
  ctx.entry_path = "/usr/share/applications/app.desktop";
  struct Case { const char* exec; Args argv; };
  const Case cases[] = {
      {"app %f", {"app", "/tmp/a b.txt"}},
      {"app %F", {"app", "/tmp/a b.txt", "/tmp/c.txt"}},
      {"app %u", {"app", "file:///tmp/a%20b.txt"}},
      {"app %U --", {"app", "file:///tmp/a%20b.txt", "/tmp/c.txt", "--"}},
      {"app %i %c %k", {"app", "--icon", "app-icon", "My App", "/usr/share/applications/app.desktop"}},
      {"app --name=%c 100%%", {"app", "--name=My App", "100%"}},
      {"app %d %D %n %N %v %m x", {"app", "x"}},
      {"app \"%f\"", {"app", "%f"}},
  };
  for (const auto& c : cases) {
    auto argv = expand_exec(c.exec, ctx);
    ASSERT_TRUE(argv.ok()) << c.exec << ": " << argv.error().chain();
    EXPECT_EQ(*argv, c.argv) << c.exec;
  }
  EXPECT_FALSE(expand_exec("app %z", ctx).ok());
  EXPECT_FALSE(expand_exec("app %", ctx).ok());
}

TEST(DesktopExec, FileCodesWithoutItemsVanish) {
  auto argv = expand_exec("app %U %f --new %i", ExecContext{});
  ASSERT_TRUE(argv.ok());
  EXPECT_EQ(*argv, (Args{"app", "--new"}));
}

TEST(DesktopExec, WrittenArgumentsReadBackUnchanged) {
  const Args args = {"/opt/Vemra Dir/vemra", R"(quote" back\ dollar$ tick` 50%)", "", "plain", "trailing\\"};
  std::string exec;
  for (const auto& a : args) exec += (exec.empty() ? "" : " ") + quote_exec_argument(a);
  // Written into a file the value is string-escaped too, and unescaped on reading.
  const auto stored = escape_desktop_value(exec);
  auto argv = expand_exec(unescape_desktop_value(stored), ExecContext{});
  ASSERT_TRUE(argv.ok()) << argv.error().chain();
  EXPECT_EQ(*argv, args);
}

}  // namespace
}  // namespace vemra::platform
