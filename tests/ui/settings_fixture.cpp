/*
 * Builds an offscreen settings window whose callbacks turn user actions into lines of text, and
 * fills it with fixed rows, so a test can click an element and compare the log.
 * make_shown_settings_window comes first, then apply_settings_fixture loads pages and rows, and
 * in_row with click reaches an element by its row position. The row builders go through entry(),
 * which sets the text fields common to all kinds; fields for one kind are set on its result
 * afterwards. Showing, filling and clicking end in settle(), so the caller's next lookup or log
 * comparison comes after it.
 */
#include "settings_fixture.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace vemra::test {
namespace {

// Keys match when both start with the same one of the two prefixes; rfind at position 0 looks at
// the start alone. "priority:category:settings" and "priority:category:bookmark" match, but a
// category key with a plugin key does not, nor does a key such as "folders" with itself.
bool same_list(const std::string& a, const std::string& b) {
  for (const char* prefix : {"priority:category:", "priority:plugin:"})
    if (a.rfind(prefix, 0) == 0 && b.rfind(prefix, 0) == 0) return true;
  return false;
}

// A drag may carry no text, so it is tested before it is dereferenced and logged as a fixed word.
std::string drag_text(const ui::DragData& data) { return data.text ? *data.text : "<none>"; }

}  // namespace

// Returns null, with a test failure recorded, when the window cannot be created, so callers check
// the handle first. The callbacks keep the raw `log` pointer: the vector must live as long as the
// window can still call them.
ui::SettingsWindowHandle make_shown_settings_window(std::vector<std::string>* log) {
  ensure_offscreen_app();
  auto created = ui::new_settings_window();
  if (!created.ok()) {
    // An ASSERT macro returns nothing and cannot be used in a function with a return value, hence
    // ADD_FAILURE and an explicit null.
    ADD_FAILURE() << created.error().chain();
    return nullptr;
  }
  ui::SettingsWindowHandle w = std::move(created).value();
  w->follow_dark_mode();
  w->set_edge_to_edge(true);
  if (log) {
    // Captures the pointer by value and is itself copied into each callback, so no callback refers
    // to this local after the function returns.
    auto add = [log](std::string line) { log->push_back(std::move(line)); };
    w->on_page_selected([add](const std::string& id) { add("page_selected:" + id); });
    w->on_browse_folder([add](const std::string& key) { add("browse_folder:" + key); });
    w->on_close_requested([add] { add("close_requested"); });
    w->on_can_drop_priority([add](const ui::DragData& data, const std::string& key) {
      add("can_drop_priority:" + drag_text(data) + ">" + key);
      // The text test comes first, so a drag without text is refused instead of dereferenced.
      return data.text && same_list(*data.text, key);
    });
    w->on_priority_dropped([add](const ui::DragData& data, const std::string& key, bool after) {
      add("priority_dropped:" + drag_text(data) + ">" + key + (after ? ",after" : ",before"));
    });
    w->on_setting_changed([add](const std::string& key, const std::string& value) {
      add("setting_changed:" + key + "=" + value);
    });
    w->on_shortcut_deleted([add](int index) { add("shortcut_deleted:" + std::to_string(index)); });
    // Ten values are joined by bars, index first and in parameter order. An empty field still
    // leaves its bar, so expected strings must keep the gaps.
    w->on_shortcut_saved([add](int index, const std::string& arguments, const std::string& description,
                               const std::string& mode, const std::string& name, const std::string& placeholder,
                               const std::string& prefix, const std::string& type, const std::string& target,
                               const std::string& url_template) {
      add("shortcut_saved:" + std::to_string(index) + "|" + arguments + "|" + description + "|" + mode + "|" +
          name + "|" + placeholder + "|" + prefix + "|" + type + "|" + target + "|" + url_template);
    });
  }
  w->window()->resize(900, 650);
  EXPECT_TRUE(ui::present_settings_window(w).ok());
  w->window()->requestActivate();
  // Both waits return as soon as the state is reached, with 30 seconds as the limit. A timeout
  // fails the test, but the window is still returned.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w->window(), 30000));
  EXPECT_TRUE(QTest::qWaitForWindowActive(w->window(), 30000));
  settle();
  return w;
}

// Plugin pages have ids starting "plugin/" and 1 in the third field, against 0 for the others;
// "plugins" alone has true in the fourth. For "providers" the title is "Sources", so the id and
// the title are not interchangeable.
std::vector<ui::SettingsPageItem> fixture_pages() {
  return {
      {"general", "General", 0, false},      {"appearance", "Appearance", 0, false},
      {"search", "Search", 0, false},        {"providers", "Sources", 0, false},
      {"shortcuts", "Shortcuts", 0, false},  {"updates", "Updates", 0, false},
      {"plugins", "Plugins", 0, true},       {"plugin/calc", "Calculator", 1, false},
      {"plugin/weather", "Weather", 1, false},
  };
}

// Fields not named here keep the defaults of SettingsEntry until the caller sets them.
ui::SettingsEntry entry(std::string kind, std::string key, std::string title, std::string value,
                        std::string description) {
  ui::SettingsEntry e;
  e.kind = std::move(kind);
  e.key = std::move(key);
  e.title = std::move(title);
  e.value = std::move(value);
  e.description = std::move(description);
  return e;
}

// The order matters: tests address rows by position. The window test clicks rows 0 and 1 and
// expects them to be launch_at_login, starting on, and show_tray_icon, starting off.
std::vector<ui::SettingsEntry> fixture_general_rows() {
  std::vector<ui::SettingsEntry> rows;
  rows.push_back(entry("toggle", "launch_at_login", "Start at sign-in", "true", "Open Vemra when you sign in."));
  rows.push_back(entry("toggle", "show_tray_icon", "Tray icon", "false", "Show an icon in the system tray."));
  rows.push_back(entry("number", "max_results", "Results shown", "8", "How many rows the list shows."));
  auto language = entry("choice", "language", "Language", "en", "Interface language.");
  // Labels and values are parallel lists. Index 1 picks "English" and "en", which agrees with the
  // row's value "en".
  language.option_labels = ui::make_option_list({"System", "English", "简体中文"});
  language.option_values = ui::make_option_list({"system", "en", "zh-CN"});
  language.selected_index = 1;
  rows.push_back(language);
  rows.push_back(entry("text", "font_family", "Font family", "DejaVu Sans", "Empty uses the default font."));
  rows.push_back(entry("hotkey", "hotkey", "Hotkey", "Ctrl+Ctrl", "Shows the launcher."));
  rows.push_back(entry("action", "check_updates", "Updates", "Check now", "Ask the update service."));
  rows.push_back(entry("secret", "api_token", "Service token", "abc", "Kept on this computer <b>only</b>."));
  // The value stays empty here; the version text is the fifth argument and so becomes the
  // description.
  rows.push_back(entry("info", "version", "Version", "", "0.1.0"));
  return rows;
}

// Every row has the key "folders", so the two folders differ by value alone and the add row by its
// kind and empty value.
std::vector<ui::SettingsEntry> fixture_folder_rows() {
  return {
      entry("directory", "folders", "Indexed folder", "/home/user/Tools", "Searched for programs."),
      entry("directory", "folders", "Indexed folder", "/opt/apps", "Searched for programs."),
      entry("directory-add", "folders", "Add a folder", "", "Programs in it show in the results."),
  };
}

// Positions count from 0 within a list, while the value holds the place counted from 1: Settings
// has selected_index 1 and value "2". The drag data is made from the row's own key.
std::vector<ui::SettingsEntry> fixture_priority_rows() {
  auto priority = [](std::string title, std::string key, int position) {
    auto e = entry("priority", key, std::move(title), std::to_string(position + 1), "Drag to reorder.");
    e.selected_index = position;
    e.drag_data = ui::make_drag_data(key);
    return e;
  };
  // Headings take up model positions too, so a row's index differs from its place in the list:
  // Calculator is row 5 with selected_index 0. The count restarts at the second heading.
  return {
      entry("priority-heading", "", "Categories", "", "Results of higher categories come first."),
      priority("Applications", "priority:category:application", 0),
      priority("Settings", "priority:category:settings", 1),
      priority("Bookmarks", "priority:category:bookmark", 2),
      entry("priority-heading", "", "Plugins", "", "Results of higher plugins come first."),
      priority("Calculator", "priority:plugin:calc", 0),
      priority("Weather", "priority:plugin:weather", 1),
      entry("priority-reset", "result_order", "Default order", "", "Put every list back."),
  };
}

// A negative index makes the blank add form: the name serves as its title, but shortcut_name and
// the template stay empty. The prefix doubles as the description.
std::vector<ui::SettingsEntry> fixture_shortcut_rows() {
  auto shortcut = [](int index, std::string name, std::string prefix, std::string type, std::string mode) {
    auto e = entry(index < 0 ? "shortcut-add" : "shortcut", "shortcuts", name, "", prefix);
    e.selected_index = index;
    e.shortcut_name = index < 0 ? "" : name;
    e.shortcut_prefix = prefix;
    e.shortcut_type = std::move(type);
    e.shortcut_mode = std::move(mode);
    // A url shortcut gets a template and any other type a target; the field not set keeps its
    // default.
    if (e.shortcut_type == "url") e.shortcut_template = index < 0 ? "" : "https://example.org/?q={query}";
    else e.shortcut_target = "/usr/bin/htop";
    return e;
  };
  return {
      shortcut(0, "Example search", "ex", "url", "search"),
      shortcut(1, "Processes", "top", "command", "execute"),
      shortcut(2, "Wiki", "w", "url", "execute"),
      shortcut(-1, "Add a shortcut", "", "url", "execute"),
  };
}

// The page is set to "general" whatever rows are passed, so a caller showing another page sets its
// id and title after this call. The window handle must not be null.
void apply_settings_fixture(const ui::SettingsWindowHandle& window, bool dark, std::vector<ui::SettingsEntry> rows) {
  window->set_dark_mode(dark);
  window->set_font_family("DejaVu Sans");
  window->set_accent_color(ui::Color{0x00, 0x67, 0xC0, 0xFF});
  window->set_pages(std::make_shared<ui::SettingsPageModel>(fixture_pages()));
  window->set_current_page_id("general");
  window->set_current_page_title("General");
  window->set_entries(ui::make_settings_entry_model(std::move(rows)));
  settle();
}

// Rows share one object name and are told apart by their row_index property. Hidden items are
// skipped, and null is returned if no visible item has that index.
QQuickItem* entry_row(const ui::SettingsWindowHandle& window, int index) {
  for (QQuickItem* row : find_items(window->window(), "entry_row"))
    if (QQmlProperty::read(row, "row_index").toInt() == index && row->isVisible()) return row;
  return nullptr;
}

// A missing row passes through as null, so the failure surfaces in click().
QQuickItem* in_row(const ui::SettingsWindowHandle& window, int index, const char* object_name) {
  QQuickItem* row = entry_row(window, index);
  return row ? find_item_below(row, object_name) : nullptr;
}

// Half the size is mapped from the item to the scene, then rounded to whole pixels: an unscaled 40
// x 20 item at (100, 50) gives (120, 60).
QPoint centre_of(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void click(const ui::SettingsWindowHandle& window, QQuickItem* item) {
  // A null item fails the test but leaves only this function; the caller carries on.
  ASSERT_TRUE(item);
  QTest::mouseClick(window->window(), Qt::LeftButton, Qt::NoModifier, centre_of(item));
  settle();
}

}  // namespace vemra::test
