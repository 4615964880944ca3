// The launcher window's geometry, computed in one place: the panel, the results area and its
// visible rows, the detail panel, the context menu's box and the two window colours program
// code reads. Inputs are the view model's properties, the window's size and the few values only
// the window itself changes (the list's scroll offset, the pointer anchor of the menu, the
// caret's scroll, the chip bar's focus), which the QML writes here. The QML binds to the
// results; program code and tests read them typed. UI thread only.
#pragma once

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace vemra::ui {

class LauncherViewModel;
class RecordListBase;

// Everything the geometry depends on.
struct LayoutInputs {
  double width = 0;
  double height = 0;
  bool native_frame = false;
  double list_item_height = 50;
  bool window_height_written = false;
  double window_height_value = 0;
  bool compact_search = false;
  bool query_empty = true;
  bool session_active = false;
  bool compact_expanded = false;
  bool dark_theme = true;
  bool detail_open = false;
  int selected_index = -1;
  bool detail_from_empty_state = false;
  int detail_preferred_width = 0;
  double detail_blocks_height = 0;
  int chip_rows = 0;
  int model_rows = 0;  // rows of the results model
  int last_row_sections_before = 0;
  bool last_row_opens_section = false;
  int detail_action_rows = 0;
  int context_menu_rows = 0;
  double context_menu_width = 292;
  bool context_menu_from_keyboard = false;
  double context_menu_x = 0;
  double context_menu_y = 0;
  double results_viewport_y = 0;
};

struct LayoutValues {
  QColor window_background_color;
  QColor window_border_color;
  double inset = 0;
  int chip_rows = 0;
  int result_rows = 0;
  int detail_action_rows = 0;
  bool compact_collapsed = false;
  double panel_inner_width = 0;
  double panel_inner_height = 0;
  double content_width = 0;
  double preferred_window_height = 0;
  double window_height = 0;
  double minimum_window_height = 0;
  double content_height = 0;
  double results_area_height = 0;
  bool detail_visible = false;
  double detail_share = 0.5;
  double results_width = 0;
  double detail_panel_width = 0;
  double detail_content_height = 0;
  double detail_actions_area_height = 0;
  double detail_blocks_area_height = 0;
  QString back_glyph_name;
  int section_header_count = 0;
  double results_content_height = 0;
  int visible_row_start = 0;
  int visible_row_end = 0;
  int visible_row_count = 0;
  double context_menu_box_width = 0;
  double context_menu_box_height = 0;
  double context_menu_box_x = 0;
  double context_menu_box_y = 0;
};

// A list longer than this shows as empty rather than stalling the window.
inline constexpr int kMaxShownRows = 1048576;
// The caption above the row that opens a result section.
inline constexpr double kSectionHeaderHeight = 27;

// Pure: the geometry for these inputs.
LayoutValues compute_launcher_layout(const LayoutInputs& in);

class LauncherLayout final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the launcher window")
  Q_PROPERTY(QColor window_background_color READ window_background_color NOTIFY window_background_color_changed)
  Q_PROPERTY(QColor window_border_color READ window_border_color NOTIFY window_border_color_changed)
  Q_PROPERTY(qreal inset READ inset NOTIFY inset_changed)
  Q_PROPERTY(int chip_rows READ chip_rows NOTIFY chip_rows_changed)
  Q_PROPERTY(int result_rows READ result_rows NOTIFY result_rows_changed)
  Q_PROPERTY(int detail_action_rows READ detail_action_rows NOTIFY detail_action_rows_changed)
  Q_PROPERTY(bool compact_collapsed READ compact_collapsed NOTIFY compact_collapsed_changed)
  Q_PROPERTY(qreal panel_inner_width READ panel_inner_width NOTIFY panel_inner_width_changed)
  Q_PROPERTY(qreal panel_inner_height READ panel_inner_height NOTIFY panel_inner_height_changed)
  Q_PROPERTY(qreal content_width READ content_width NOTIFY content_width_changed)
  Q_PROPERTY(qreal preferred_window_height READ preferred_window_height NOTIFY preferred_window_height_changed)
  Q_PROPERTY(qreal window_height READ window_height NOTIFY window_height_changed)
  Q_PROPERTY(qreal minimum_window_height READ minimum_window_height NOTIFY minimum_window_height_changed)
  Q_PROPERTY(qreal content_height READ content_height NOTIFY content_height_changed)
  Q_PROPERTY(qreal results_area_height READ results_area_height NOTIFY results_area_height_changed)
  Q_PROPERTY(bool detail_visible READ detail_visible NOTIFY detail_visible_changed)
  Q_PROPERTY(qreal detail_share READ detail_share NOTIFY detail_share_changed)
  Q_PROPERTY(qreal results_width READ results_width NOTIFY results_width_changed)
  Q_PROPERTY(qreal detail_panel_width READ detail_panel_width NOTIFY detail_panel_width_changed)
  Q_PROPERTY(qreal detail_content_height READ detail_content_height NOTIFY detail_content_height_changed)
  Q_PROPERTY(qreal detail_actions_area_height READ detail_actions_area_height NOTIFY detail_actions_area_height_changed)
  Q_PROPERTY(qreal detail_blocks_area_height READ detail_blocks_area_height NOTIFY detail_blocks_area_height_changed)
  Q_PROPERTY(QString back_glyph_name READ back_glyph_name NOTIFY back_glyph_name_changed)
  Q_PROPERTY(int section_header_count READ section_header_count NOTIFY section_header_count_changed)
  Q_PROPERTY(qreal section_header_height READ section_header_height CONSTANT)
  Q_PROPERTY(qreal results_content_height READ results_content_height NOTIFY results_content_height_changed)
  Q_PROPERTY(int visible_row_start READ visible_row_start NOTIFY visible_row_start_changed)
  Q_PROPERTY(int visible_row_end READ visible_row_end NOTIFY visible_row_end_changed)
  Q_PROPERTY(int visible_row_count READ visible_row_count NOTIFY visible_row_count_changed)
  Q_PROPERTY(qreal context_menu_box_width READ context_menu_box_width NOTIFY context_menu_box_width_changed)
  Q_PROPERTY(qreal context_menu_box_height READ context_menu_box_height NOTIFY context_menu_box_height_changed)
  Q_PROPERTY(qreal context_menu_box_x READ context_menu_box_x NOTIFY context_menu_box_x_changed)
  Q_PROPERTY(qreal context_menu_box_y READ context_menu_box_y NOTIFY context_menu_box_y_changed)
  // What only the window changes.
  Q_PROPERTY(qreal results_viewport_y READ results_viewport_y WRITE set_results_viewport_y NOTIFY results_viewport_y_changed)
  Q_PROPERTY(qreal context_menu_x READ context_menu_x WRITE set_context_menu_x NOTIFY context_menu_x_changed)
  Q_PROPERTY(qreal context_menu_y READ context_menu_y WRITE set_context_menu_y NOTIFY context_menu_y_changed)
  Q_PROPERTY(qreal search_scroll_x READ search_scroll_x WRITE set_search_scroll_x NOTIFY search_scroll_x_changed)
  Q_PROPERTY(bool category_bar_focused READ category_bar_focused WRITE set_category_bar_focused NOTIFY category_bar_focused_changed)

 public:
  explicit LauncherLayout(const LauncherViewModel& view);

  // The window whose size the geometry follows; before it is set the size is 0 x 0.
  void follow_window(QWindow* window);

  const QColor& window_background_color() const { return v_.window_background_color; }
  const QColor& window_border_color() const { return v_.window_border_color; }
  qreal inset() const { return v_.inset; }
  int chip_rows() const { return v_.chip_rows; }
  int result_rows() const { return v_.result_rows; }
  int detail_action_rows() const { return v_.detail_action_rows; }
  bool compact_collapsed() const { return v_.compact_collapsed; }
  qreal panel_inner_width() const { return v_.panel_inner_width; }
  qreal panel_inner_height() const { return v_.panel_inner_height; }
  qreal content_width() const { return v_.content_width; }
  qreal preferred_window_height() const { return v_.preferred_window_height; }
  qreal window_height() const { return v_.window_height; }
  qreal minimum_window_height() const { return v_.minimum_window_height; }
  qreal content_height() const { return v_.content_height; }
  qreal results_area_height() const { return v_.results_area_height; }
  bool detail_visible() const { return v_.detail_visible; }
  qreal detail_share() const { return v_.detail_share; }
  qreal results_width() const { return v_.results_width; }
  qreal detail_panel_width() const { return v_.detail_panel_width; }
  qreal detail_content_height() const { return v_.detail_content_height; }
  qreal detail_actions_area_height() const { return v_.detail_actions_area_height; }
  qreal detail_blocks_area_height() const { return v_.detail_blocks_area_height; }
  const QString& back_glyph_name() const { return v_.back_glyph_name; }
  int section_header_count() const { return v_.section_header_count; }
  qreal section_header_height() const { return kSectionHeaderHeight; }
  qreal results_content_height() const { return v_.results_content_height; }
  int visible_row_start() const { return v_.visible_row_start; }
  int visible_row_end() const { return v_.visible_row_end; }
  int visible_row_count() const { return v_.visible_row_count; }
  qreal context_menu_box_width() const { return v_.context_menu_box_width; }
  qreal context_menu_box_height() const { return v_.context_menu_box_height; }
  qreal context_menu_box_x() const { return v_.context_menu_box_x; }
  qreal context_menu_box_y() const { return v_.context_menu_box_y; }

  qreal results_viewport_y() const { return in_.results_viewport_y; }
  qreal context_menu_x() const { return in_.context_menu_x; }
  qreal context_menu_y() const { return in_.context_menu_y; }
  qreal search_scroll_x() const { return search_scroll_x_; }
  bool category_bar_focused() const { return category_bar_focused_; }
  void set_results_viewport_y(qreal v);
  void set_context_menu_x(qreal v);
  void set_context_menu_y(qreal v);
  void set_search_scroll_x(qreal v);
  void set_category_bar_focused(bool v);

 signals:
  void window_background_color_changed();
  void window_border_color_changed();
  void inset_changed();
  void chip_rows_changed();
  void result_rows_changed();
  void detail_action_rows_changed();
  void compact_collapsed_changed();
  void panel_inner_width_changed();
  void panel_inner_height_changed();
  void content_width_changed();
  void preferred_window_height_changed();
  void window_height_changed();
  void minimum_window_height_changed();
  void content_height_changed();
  void results_area_height_changed();
  void detail_visible_changed();
  void detail_share_changed();
  void results_width_changed();
  void detail_panel_width_changed();
  void detail_content_height_changed();
  void detail_actions_area_height_changed();
  void detail_blocks_area_height_changed();
  void back_glyph_name_changed();
  void section_header_count_changed();
  void results_content_height_changed();
  void visible_row_start_changed();
  void visible_row_end_changed();
  void visible_row_count_changed();
  void context_menu_box_width_changed();
  void context_menu_box_height_changed();
  void context_menu_box_x_changed();
  void context_menu_box_y_changed();
  void results_viewport_y_changed();
  void context_menu_x_changed();
  void context_menu_y_changed();
  void search_scroll_x_changed();
  void category_bar_focused_changed();

 private:
  // Reads the inputs afresh and tells the bindings of every value that moved.
  void update();
  void watch_model(QMetaObject::Connection (&links)[2], RecordListBase* list);
  // An input the window writes: stored, announced, then the geometry follows.
  void set_input(double& field, qreal v, void (LauncherLayout::*changed)());

  const LauncherViewModel& view_;
  QPointer<QWindow> window_;
  int too_long_reported_ = 0;
  LayoutInputs in_;
  LayoutValues v_;
  qreal search_scroll_x_ = 6;
  bool category_bar_focused_ = false;
  // The list models' count and revision signals, one pair per model the geometry counts.
  QMetaObject::Connection results_links_[2];
  QMetaObject::Connection chips_links_[2];
  QMetaObject::Connection actions_links_[2];
  QMetaObject::Connection menu_links_[2];
};

}  // namespace vemra::ui
