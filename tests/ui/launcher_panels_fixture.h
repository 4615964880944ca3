// Fixtures that open the launcher's panels over the result fixture: a detail view with one
// block of each kind and three action buttons, a context menu opened from the keyboard, and
// the chips of the category bar.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QRectF>

#include <memory>
#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "ui/launcher/launcher_window.h"

namespace vemra::test {

inline std::string text_of(QQuickItem* item) {
  return item ? item->property("text").toString().toStdString() : "<none>";
}
inline QColor color_of(QQuickItem* item) { return item->property("color").value<QColor>(); }
inline QRectF local_rect(QQuickItem* item) { return QRectF(item->x(), item->y(), item->width(), item->height()); }

// The first item of that name below the given one.
inline QQuickItem* below(QQuickItem* item, const char* name) {
  for (QQuickItem* child : item->childItems()) {
    if (child->objectName() == QLatin1String(name)) return child;
    if (QQuickItem* found = below(child, name)) return found;
  }
  return nullptr;
}

inline ui::LauncherImage solid_image(int width, int height, QColor color) {
  auto image = std::make_shared<QImage>(width, height, QImage::Format_ARGB32);
  image->fill(color);
  return image;
}

inline ui::DetailBlockRowData detail_block(const char* kind, int height, const char* main_text,
                                           const char* secondary_text = "", const char* color_word = "") {
  ui::DetailBlockRowData b;
  b.kind = kind;
  b.estimated_height = height;
  b.main_text = main_text;
  b.secondary_text = secondary_text;
  b.color_word = color_word;
  return b;
}

inline std::vector<ui::DetailBlockRowData> fixture_detail_blocks() {
  return {
      detail_block("text", 36, "Firefox is a free web browser.\nIt shows *markdown* as written.", "", "primary"),
      detail_block("metric", 48, "128 MB", "Memory", "accent"),
      detail_block("code", 60, "firefox --new-window\nfirefox --private", "shell"),
      detail_block("table", 68, "1.0    stable\n2.0    beta", "Version  \u00B7  Channel"),
      detail_block("link", 20, "https://example.org/", "Home page"),
      detail_block("error", 20, "Could not read the version"),
      detail_block("weather", 48, "clear"),
  };
}

inline std::vector<ui::DetailActionData> fixture_detail_actions() {
  return {
      {nullptr, "folder-open", "open", "detail", "", "", "Open folder"},
      {nullptr, "content-copy", "copy", "detail", "", "", "Copy path"},
      {nullptr, "", "plugin", "detail", "", "", "Run the plugin action"},
  };
}

// The fixture rows with the detail panel of row 1 shown beside them.
inline void apply_detail_fixture(const ui::LauncherWindowHandle& window, bool dark) {
  apply_fixture(window, dark);
  window->set_detail_title("Files");
  window->set_detail_subtitle("Application");
  window->set_detail_source("Installed applications");
  window->set_detail_preferred_width(450);
  // The blocks and their gaps: 300 + 6 x 6.
  window->set_detail_blocks_height(336);
  ui::set_detail_blocks_model(window, ui::make_model(fixture_detail_blocks()));
  window->set_detail_actions_model(ui::make_model(fixture_detail_actions()));
  window->set_detail_open(true);
  // Tall enough for the whole detail with its buttons.
  window->window()->resize(900, 640);
  settle();
}

inline std::vector<ui::ContextMenuEntryData> fixture_menu_entries() {
  return {
      {nullptr, "star", "add-favorite", "common", "Ctrl+D", "", ""},
      {nullptr, "folder-open", "open-directory", "common", "Ctrl+O", "", ""},
      {nullptr, "shield-account", "run-as-admin", "common", "Ctrl+Shift+Enter", "", ""},
      {nullptr, "content-copy", "copy-path", "common", "", "/usr/bin/nautilus", ""},
      {nullptr, "", "", "section", "", "", ""},
      {nullptr, "window", "launch:1", "launch", "", "", "New window"},
  };
}

// The fixture rows with the context menu of row 1 opened from the keyboard.
inline void apply_menu_fixture(const ui::LauncherWindowHandle& window, bool dark) {
  apply_fixture(window, dark);
  window->set_current_row_has_actions(true);
  window->set_context_menu_entries(ui::make_model(fixture_menu_entries()));
  window->set_context_menu_width(260);
  window->set_context_menu_from_keyboard(true);
  window->set_context_menu_shown(true);
  settle();
}

}  // namespace vemra::test
