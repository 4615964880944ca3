// The launcher window: a C++ face over the QML root and its view model (launcher_view_model_p.h).
// Program code writes the view model's typed properties and models through it and registers one
// handler per callback; the window reports what the user did through them. What the window
// computes (its geometry and colours) is its LauncherLayout (launcher_layout_p.h). UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/launcher/launcher_callbacks.h"
#include "ui/shared/record_list_models.h"
#include "ui/shared/view_records.h"
#include "ui/shared/window_appearance.h"
#include "ui/shared/window_declarations.h"
#include "utils/result.h"

class QObject;
class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace vemra::ui {

class LauncherLayout;
class LauncherViewModel;
struct LauncherFonts;

// Properties that the application writes: type and name.
#define VEMRA_LAUNCHER_WRITTEN_PROPERTIES(X) \
  X(int, window_width)                       \
  X(float, list_item_height)                 \
  X(std::string, font_family)                \
  X(float, font_size)                        \
  X(bool, compact_search)                    \
  X(bool, compact_expanded)                  \
  X(bool, query_empty)                       \
  X(bool, animations_enabled)                \
  X(bool, dark_theme)                        \
  X(Color, accent_color)                     \
  X(Color, accent_soft_color)                \
  X(bool, native_frame)                      \
  X(std::string, category_filter)            \
  X(int, category_filter_index)              \
  X(int, selected_index)                     \
  X(bool, session_active)                    \
  X(bool, session_submit_allowed)            \
  X(std::string, session_title)              \
  X(std::string, error_text)                 \
  X(bool, searching)                         \
  X(bool, loading_more)                      \
  X(int, search_cursor_request)              \
  X(int, search_cursor_serial)               \
  X(bool, results_ready)                     \
  X(bool, results_revealed)                  \
  X(float, results_opacity)                  \
  X(bool, current_row_has_actions)

// The same for the members of the view model's groups (launcher_view_groups_p.h): type, name,
// the group and its member.
#define VEMRA_LAUNCHER_GROUP_PROPERTIES(X)                                \
  X(std::string, detail_title, detail, title)                             \
  X(std::string, detail_subtitle, detail, subtitle)                       \
  X(std::string, detail_source, detail, source)                           \
  X(int, detail_preferred_width, detail, preferred_width)                 \
  X(bool, detail_scrollable, detail, scrollable)                          \
  X(float, detail_blocks_height, detail, blocks_height)                   \
  X(bool, detail_open, detail, open)                                      \
  X(bool, detail_from_empty_state, detail, from_empty_state)              \
  X(int, detail_request_id, detail, request_id)                           \
  X(std::string, empty_state_title, empty_state, title)                   \
  X(std::string, empty_state_hint, empty_state, hint)                     \
  X(std::string, empty_state_glyph, empty_state, glyph)                   \
  X(std::string, action_status_row_id, action_status, row_id)             \
  X(std::string, action_status_text, action_status, text)                 \
  X(std::string, action_status_badge, action_status, badge)               \
  X(std::string, header_glyph_primary, header_icon, primary_glyph)        \
  X(std::string, header_glyph_secondary, header_icon, secondary_glyph)    \
  X(float, header_icon_swap, header_icon, swap)                           \
  X(bool, header_icon_animate, header_icon, animate)                      \
  X(bool, header_icon_flip, header_icon, flip)                            \
  X(std::string, top_result_glyph, header_icon, top_glyph)                \
  X(bool, context_menu_from_keyboard, context_menu, from_keyboard)        \
  X(bool, context_menu_shown, context_menu, shown)                        \
  X(float, context_menu_width, context_menu, width)

// Pictures: name, the group and its member (the picture's address).
#define VEMRA_LAUNCHER_IMAGE_PROPERTIES(X)                 \
  X(empty_state_image, empty_state, image)                 \
  X(header_icon_primary, header_icon, primary_icon)        \
  X(header_icon_secondary, header_icon, secondary_icon)    \
  X(top_result_icon, header_icon, top_icon)

#define VEMRA_LAUNCHER_MODEL_PROPERTIES(X) \
  X(ResultRowModel, results_model)         \
  X(CategoryFilterModel, category_filters)

// Models held by a group: type, name, the group and its member.
#define VEMRA_LAUNCHER_GROUP_MODEL_PROPERTIES(X)                       \
  X(DetailBlockModel, detail_blocks_model, detail, blocks_model)       \
  X(DetailActionModel, detail_actions_model, detail, actions_model)    \
  X(ContextMenuEntryModel, context_menu_entries, context_menu, entries)

class LauncherWindow final : public StyledWindow {
 public:
  ~LauncherWindow();
  LauncherWindow(const LauncherWindow&) = delete;
  LauncherWindow& operator=(const LauncherWindow&) = delete;

  VEMRA_LAUNCHER_WRITTEN_PROPERTIES(VEMRA_WINDOW_DECLARE_WRITTEN)
#define VEMRA_DECLARE_GROUP_WRITTEN(type, name, group, member) VEMRA_WINDOW_DECLARE_WRITTEN(type, name)
  VEMRA_LAUNCHER_GROUP_PROPERTIES(VEMRA_DECLARE_GROUP_WRITTEN)
#undef VEMRA_DECLARE_GROUP_WRITTEN

  // What program code reads of what the window computes; the rest of its geometry is in
  // layout().
  Color get_window_background_color() const;
  Color get_window_border_color() const;
  float get_window_height() const;
  float get_content_height() const;
  const LauncherLayout& layout() const { return *layout_; }
  LauncherLayout& layout() { return *layout_; }
  // What the QML binds to; its signals tell when a written property changed.
  const LauncherViewModel& view_model() const { return *view_; }

#define VEMRA_DECLARE_IMAGE(name, group, member) \
  LauncherImage get_##name() const;              \
  void set_##name(LauncherImage image);
  VEMRA_LAUNCHER_IMAGE_PROPERTIES(VEMRA_DECLARE_IMAGE)
#undef VEMRA_DECLARE_IMAGE

  VEMRA_LAUNCHER_MODEL_PROPERTIES(VEMRA_WINDOW_DECLARE_MODEL)
#define VEMRA_DECLARE_GROUP_MODEL(type, name, group, member) VEMRA_WINDOW_DECLARE_MODEL(type, name)
  VEMRA_LAUNCHER_GROUP_MODEL_PROPERTIES(VEMRA_DECLARE_GROUP_MODEL)
#undef VEMRA_DECLARE_GROUP_MODEL

#define VEMRA_DECLARE_CALLBACK(name, ...)                                                      \
  void on_##name(std::function<__VA_ARGS__> handler) { callbacks_.name.set(std::move(handler)); } \
  template <class... Args>                                                                     \
  auto invoke_##name(Args&&... args) {                                                         \
    return callbacks_.name.invoke(std::forward<Args>(args)...);                                \
  }
  VEMRA_LAUNCHER_CALLBACKS(VEMRA_DECLARE_CALLBACK)
#undef VEMRA_DECLARE_CALLBACK

  // The first write replaces the preferred-height formula for good.
  void set_window_height(float value);

  // The text the search input shows; setting it runs no edit handler (call
  // invoke_search_text_edited after it to re-run the query).
  std::string get_search_text() const;
  void set_search_text(const std::string& text);

  // "" (source texts), "en" or "zh-CN"; any other name changes nothing and answers false.
  bool select_language(const std::string& name) override;
  std::string get_language() const;

  void apply_theme(bool dark, const AccentColors& colors, bool animations_enabled) override;
  void apply_fonts(const std::string& family, float size) override;

  void select_next_result();
  void select_previous_result();
  void scroll_selected_result_into_view();
  void focus_search_input();

  // The toolkit's window: size, position, scale factor and the native window.
  QQuickWindow* window() const { return window_; }
  // The QML root, for tests and the item-tree queries.
  QObject* root() const;

 private:
  friend Result<std::shared_ptr<LauncherWindow>> new_launcher_window(const LauncherFonts& fonts);
  LauncherWindow();

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<LauncherViewModel> view_;
  std::unique_ptr<LauncherLayout> layout_;
  QQuickWindow* window_ = nullptr;  // owned; deleted before the engine

#define VEMRA_IMAGE_MEMBER(name, group, member) LauncherImage name##_;
  VEMRA_LAUNCHER_IMAGE_PROPERTIES(VEMRA_IMAGE_MEMBER)
#undef VEMRA_IMAGE_MEMBER
#define VEMRA_MODEL_MEMBER(type, name, ...) std::shared_ptr<type> name##_;
  VEMRA_LAUNCHER_MODEL_PROPERTIES(VEMRA_MODEL_MEMBER)
  VEMRA_LAUNCHER_GROUP_MODEL_PROPERTIES(VEMRA_MODEL_MEMBER)
#undef VEMRA_MODEL_MEMBER
  LauncherCallbacks callbacks_;
};

using LauncherWindowHandle = std::shared_ptr<LauncherWindow>;

// The font the window's texts are first laid out with, as `font_family` and `font_size` hold
// it. The application writes the same values once the window is built; giving them here spares
// the first frame a second layout of every text (the first with the toolkit's default font).
struct LauncherFonts {
  std::string family;
  float size = 14;
};

// Builds the window, hidden. Needs the QGuiApplication to exist.
Result<LauncherWindowHandle> new_launcher_window(const LauncherFonts& fonts = {});
Status show_launcher_window(const LauncherWindowHandle& window);
Status hide_launcher_window(const LauncherWindowHandle& window);
QQuickWindow* get_launcher_window_handle(const LauncherWindowHandle& window);
void focus_search_input(const LauncherWindowHandle& window);
// Runs the search_text_edited handler with the text, as an edit does, without the rewrite.
void invoke_search_text_edited(const LauncherWindowHandle& window, const std::string& text);
void set_results_model(const LauncherWindowHandle& window, std::shared_ptr<ResultRowModel> model);
void set_detail_blocks_model(const LauncherWindowHandle& window, std::shared_ptr<DetailBlockModel> model);
Color get_window_background_color(const LauncherWindowHandle& window);
Color get_window_border_color(const LauncherWindowHandle& window);

// Resizes the window, kept within its minimum size and the screen's available area.
void resize_launcher_window(const LauncherWindowHandle& window, int width, int height);

}  // namespace vemra::ui
