// The application: wires the subsystems together; holds no logic of its own.
#include <QGuiApplication>

#include <cstdio>

#include "ui/launcher_window.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("vemra"));
  QGuiApplication::setApplicationVersion(QStringLiteral(VEMRA_VERSION));

  auto created = vemra::ui::new_launcher_window();
  if (!created.ok()) {
    std::fprintf(stderr, "vemra-inner: %s\n", created.error().chain().c_str());
    return 1;
  }
  vemra::ui::LauncherWindowHandle window = std::move(created).value();
  // Until the search engine is wired in, the window shows an empty list and echoes the query.
  window->on_rewrite_search_text([](const std::string& text) { return text; });
  window->on_search_text_edited([window](const std::string& text) {
    window->set_query_empty(text.find_first_not_of(" \t") == std::string::npos);
    window->set_results_ready(true);
  });
  window->on_hide_requested([&app] { app.quit(); });
  window->set_results_model(vemra::ui::make_model<vemra::ui::ResultRowData>());
  window->set_native_frame(true);
  vemra::ui::resize_launcher_window(window, window->get_window_width(),
                                    static_cast<int>(window->get_content_height()));
  if (auto shown = vemra::ui::show_launcher_window(window); !shown.ok()) {
    std::fprintf(stderr, "vemra-inner: %s\n", shown.error().chain().c_str());
    return 1;
  }
  vemra::ui::focus_search_input(window);
  return app.exec();
}
