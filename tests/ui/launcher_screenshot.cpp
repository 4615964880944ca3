// Writes PNGs of the launcher window with the fixture model:
//   launcher_screenshot --screenshot DIR [--language NAME]
// writes DIR/launcher-{dark,light}.png, launcher-detail-{dark,light}.png (a detail panel of every
// block kind) and launcher-menu-{dark,light}.png (a context menu opened from the keyboard).
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher_fixture.h"
#include "launcher_panels_fixture.h"

int main(int argc, char** argv) {
  std::string dir = ".";
  std::string language;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) dir = argv[i + 1];
    if (std::strcmp(argv[i], "--language") == 0) language = argv[i + 1];
  }
  vemra::test::ensure_offscreen_app();
  struct Shot {
    const char* name;
    void (*apply)(const vemra::ui::LauncherWindowHandle&, bool);
  };
  const Shot shots[] = {{"launcher", vemra::test::apply_fixture},
                        {"launcher-detail", vemra::test::apply_detail_fixture},
                        {"launcher-menu", vemra::test::apply_menu_fixture}};
  for (const Shot& shot : shots) {
    for (bool dark : {true, false}) {
      auto window = vemra::test::make_shown_window();
      if (!window || !window->select_language(language)) return 1;
      shot.apply(window, dark);
      const std::string path = dir + "/" + shot.name + (dark ? "-dark.png" : "-light.png");
      if (!vemra::test::grab(window).save(QString::fromStdString(path))) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
