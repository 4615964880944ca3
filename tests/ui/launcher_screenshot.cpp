// Writes PNGs of the launcher window with the fixture model:
//   launcher_screenshot --screenshot DIR   (writes DIR/launcher-dark.png and DIR/launcher-light.png)
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher_fixture.h"

int main(int argc, char** argv) {
  std::string dir = ".";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) dir = argv[i + 1];
  vemra::test::ensure_offscreen_app();
  for (bool dark : {true, false}) {
    auto window = vemra::test::make_shown_window();
    if (!window) return 1;
    vemra::test::apply_fixture(window, dark);
    const std::string path = dir + (dark ? "/launcher-dark.png" : "/launcher-light.png");
    if (!vemra::test::grab(window).save(QString::fromStdString(path))) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
