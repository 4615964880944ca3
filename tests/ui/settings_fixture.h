// Shared set-up of the settings window tests: a shown window offscreen with every callback
// logged, fixture pages and rows of every kind, and helpers to reach a row's elements.
#pragma once

#include <QPoint>
#include <QQuickItem>
#include <QRectF>

#include <ostream>
#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "ui/settings/settings_window.h"

namespace vemra::test {

// A new settings window, edge to edge, 900 x 650, shown and active. Every callback appends one
// line to `log` ("setting_changed:key=value", ...); the drop question answers as the
// controller does (both keys in the same order list).
ui::SettingsWindowHandle make_shown_settings_window(std::vector<std::string>* log = nullptr);

std::vector<ui::SettingsPageItem> fixture_pages();
// The general page: toggles, number, choice, text, secret, hotkey, action and info rows.
std::vector<ui::SettingsEntry> fixture_general_rows();
// Folder rows, result-order rows and custom shortcut rows.
std::vector<ui::SettingsEntry> fixture_folder_rows();
std::vector<ui::SettingsEntry> fixture_priority_rows();
std::vector<ui::SettingsEntry> fixture_shortcut_rows();

ui::SettingsEntry entry(std::string kind, std::string key, std::string title, std::string value = "",
                        std::string description = "");

// Puts pages and rows into the window and themes it.
void apply_settings_fixture(const ui::SettingsWindowHandle& window, bool dark,
                            std::vector<ui::SettingsEntry> rows = fixture_general_rows());

// The entry row at a model position (it must be on screen), and an element inside it.
QQuickItem* entry_row(const ui::SettingsWindowHandle& window, int index);
QQuickItem* in_row(const ui::SettingsWindowHandle& window, int index, const char* object_name);
// The centre of an item in window coordinates.
QPoint centre_of(QQuickItem* item);
void click(const ui::SettingsWindowHandle& window, QQuickItem* item);

}  // namespace vemra::test

// Readable rectangles and points in failure messages.
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
