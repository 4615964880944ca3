// Writes PNGs of the settings window with fixture rows:
//   settings_screenshot --screenshot DIR [--language NAME]
// (DIR/settings-dark.png, DIR/settings-light.png and DIR/settings-shortcuts-dark.png with an open
// shortcut form and the plugin group open).
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "settings_fixture.h"

namespace {

// The path goes to standard output once the file is written and failures go to standard error, so
// the output lists just the files made.
bool save(const vemra::ui::SettingsWindowHandle& window, const std::string& path) {
  if (!vemra::test::grab(window->window()).save(QString::fromStdString(path))) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  std::string language;
  // Stops one before the last argument so that argv[i + 1] exists; an option given last, without a
  // value, is ignored. A repeated option takes its last value.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) dir = argv[i + 1];
    if (std::strcmp(argv[i], "--language") == 0) language = argv[i + 1];
  }
  vemra::test::ensure_offscreen_app();
  // Each theme gets a new window, so no state carries over from the picture before. An early
  // return leaves the files already written.
  for (bool dark : {true, false}) {
    auto window = vemra::test::make_shown_settings_window();
    if (!window || !window->select_language(language)) return 1;
    vemra::test::apply_settings_fixture(window, dark);
    window->set_status_text("Saved. Some changes apply after a restart.");
    if (!save(window, dir + (dark ? "/settings-dark.png" : "/settings-light.png"))) return 1;
  }
  auto window = vemra::test::make_shown_settings_window();
  if (!window || !window->select_language(language)) return 1;
  vemra::test::apply_settings_fixture(window, true, vemra::test::fixture_shortcut_rows());
  // Must follow apply_settings_fixture, which sets the page to "general".
  window->set_current_page_id("shortcuts");
  window->set_current_page_title("Shortcuts");
  window->set_plugins_expanded(true);
  window->set_status_is_error(true);
  window->set_status_text("URL template must contain {query}");
  // Row 1 is the "Processes" command shortcut.
  vemra::test::click(window, vemra::test::in_row(window, 1, "shortcut_toggle_button"));
  if (!save(window, dir + "/settings-shortcuts-dark.png")) return 1;
  return 0;
}
