#include "ui/launcher/launcher_layout_p.h"

#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/launcher/launcher_view_model_p.h"
#include "ui/shared/record_list_models.h"

namespace vemra::ui {
namespace {

// The integer nearest to x, halves away from zero.
double nearest(double x) { return std::round(x); }

// Not a number gives 0; beyond the range, its end.
int to_int(double x) {
  if (std::isnan(x)) return 0;
  if (x > 2147483520.0) return std::numeric_limits<int>::max();
  if (x < -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(x));
}

int count_of(const RecordListBase* list) { return list ? list->count() : 0; }

}  // namespace

LayoutValues compute_launcher_layout(const LayoutInputs& in) {
  LayoutValues v;
  const bool dark = in.dark_theme;
  v.window_background_color = dark ? QColor(0x20, 0x20, 0x24) : QColor(0xF5, 0xF5, 0xF7);
  v.window_border_color = dark ? QColor(0x3C, 0x3C, 0x44) : QColor(0xE1, 0xE1, 0xE8);
  v.back_glyph_name = dark ? QStringLiteral("arrow-left-light") : QStringLiteral("arrow-left-dark");

  v.inset = in.native_frame ? 0 : 4;
  v.chip_rows = in.chip_rows;
  v.result_rows = in.model_rows > kMaxShownRows ? 0 : std::max(0, in.model_rows);
  v.detail_action_rows = in.detail_action_rows;
  const bool chips = v.chip_rows > 0;
  const double h = in.list_item_height;

  v.compact_collapsed = in.compact_search && in.query_empty && !in.session_active && !in.compact_expanded;
  const double collapsed_height = in.native_frame ? 56 : 64;
  v.panel_inner_width = in.width - 2 * v.inset;
  v.panel_inner_height = in.height - 2 * v.inset;
  v.content_width = v.panel_inner_width - 24;
  v.preferred_window_height = 5 * h + 100 + (chips ? 36 : 0);
  v.window_height = in.window_height_written ? in.window_height_value : v.preferred_window_height;
  v.minimum_window_height = v.compact_collapsed ? collapsed_height : v.preferred_window_height;
  v.content_height = v.compact_collapsed ? collapsed_height : v.window_height;
  v.results_area_height =
      v.compact_collapsed ? 0 : std::max(0.0, in.height - 2 * v.inset - 92 - (chips ? 36 : 0));

  v.detail_visible = in.detail_open && (in.selected_index >= 0 || in.detail_from_empty_state);
  v.detail_share = (in.detail_preferred_width > 0 && in.width > 0) ? in.detail_preferred_width / in.width : 0.5;
  v.results_width = v.content_width - (v.detail_visible ? v.content_width * v.detail_share + 2 : 0);
  v.detail_panel_width = v.content_width * v.detail_share - 6;
  const bool actions = v.detail_action_rows > 0;
  v.detail_content_height = in.detail_blocks_height + 118 + (actions ? 50 : 0);
  v.detail_actions_area_height = std::max(v.detail_content_height, std::max(0.0, v.results_area_height - 6));
  v.detail_blocks_area_height = v.detail_actions_area_height - (actions ? 168 : 118);

  v.section_header_count =
      v.result_rows <= 0 ? 0 : in.last_row_sections_before + (in.last_row_opens_section ? 1 : 0);
  v.results_content_height = v.result_rows * h + kSectionHeaderHeight * v.section_header_count;
  const double y = in.results_viewport_y;
  v.visible_row_start = std::max(0, to_int(nearest((-y - kSectionHeaderHeight * v.section_header_count) / h) - 2));
  v.visible_row_end = std::min(v.result_rows, to_int(nearest((v.results_area_height - y) / h) + 1));
  v.visible_row_count = std::max(0, v.visible_row_end - v.visible_row_start);

  // The menu's box: at the keyboard corner or beside the pointer, flipped to stay inside and
  // kept off the window's edges.
  const double W = in.width;
  const double H = in.height;
  const double m = v.inset;
  v.context_menu_box_width = std::min(in.context_menu_width, std::max(0.0, W - 2 * m));
  v.context_menu_box_height = std::min(std::max(0.0, H - 2 * m), std::max(40.0, in.context_menu_rows * 32.0 + 10));
  const double bw = v.context_menu_box_width;
  const double bh = v.context_menu_box_height;
  const double x0 = in.context_menu_from_keyboard ? (W - (in.native_frame ? 8 : 12)) - bw
                    : in.context_menu_x + bw <= W - m ? in.context_menu_x
                                                      : in.context_menu_x - bw;
  const double y0 = in.context_menu_from_keyboard ? (H - (in.native_frame ? 36 : 40)) - bh
                    : in.context_menu_y + bh <= H - m ? in.context_menu_y
                                                      : in.context_menu_y - bh;
  v.context_menu_box_x = std::max(m, std::min(x0, W - m - bw));
  v.context_menu_box_y = std::max(m, std::min(y0, H - m - bh));
  return v;
}

LauncherLayout::LauncherLayout(const LauncherViewModel& view) : view_(view) {
  const LauncherViewModel* vm = &view_;
  for (auto signal : {&LauncherViewModel::window_height_written_changed, &LauncherViewModel::window_height_value_changed,
                      &LauncherViewModel::list_item_height_changed, &LauncherViewModel::compact_search_changed,
                      &LauncherViewModel::compact_expanded_changed, &LauncherViewModel::query_empty_changed,
                      &LauncherViewModel::dark_theme_changed, &LauncherViewModel::native_frame_changed,
                      &LauncherViewModel::selected_index_changed, &LauncherViewModel::session_active_changed}) {
    connect(vm, signal, this, &LauncherLayout::update);
  }
  for (auto signal : {&DetailState::preferred_width_changed, &DetailState::blocks_height_changed,
                      &DetailState::open_changed, &DetailState::from_empty_state_changed}) {
    connect(view_.detail(), signal, this, &LauncherLayout::update);
  }
  for (auto signal : {&ContextMenuState::from_keyboard_changed, &ContextMenuState::width_changed})
    connect(view_.context_menu(), signal, this, &LauncherLayout::update);
  connect(vm, &LauncherViewModel::results_model_changed, this,
          [this] { watch_model(results_links_, view_.results_model()); });
  connect(vm, &LauncherViewModel::category_filters_changed, this,
          [this] { watch_model(chips_links_, view_.category_filters()); });
  connect(view_.detail(), &DetailState::actions_model_changed, this,
          [this] { watch_model(actions_links_, view_.detail()->actions_model()); });
  connect(view_.context_menu(), &ContextMenuState::entries_changed, this,
          [this] { watch_model(menu_links_, view_.context_menu()->entries()); });
  update();
}

void LauncherLayout::follow_window(QWindow* window) {
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = window;
  if (window) {
    connect(window, &QWindow::widthChanged, this, &LauncherLayout::update);
    connect(window, &QWindow::heightChanged, this, &LauncherLayout::update);
  }
  update();
}

void LauncherLayout::watch_model(QMetaObject::Connection (&links)[2], RecordListBase* list) {
  for (auto& link : links) disconnect(link);
  if (list) {
    links[0] = connect(list, &RecordListBase::count_changed, this, &LauncherLayout::update);
    links[1] = connect(list, &RecordListBase::revision_changed, this, &LauncherLayout::update);
  }
  update();
}

void LauncherLayout::set_input(double& field, qreal v, void (LauncherLayout::*changed)()) {
  if (field == v) return;
  field = v;
  emit(this->*changed)();
  update();
}

void LauncherLayout::set_results_viewport_y(qreal v) {
  set_input(in_.results_viewport_y, v, &LauncherLayout::results_viewport_y_changed);
}
void LauncherLayout::set_context_menu_x(qreal v) {
  set_input(in_.context_menu_x, v, &LauncherLayout::context_menu_x_changed);
}
void LauncherLayout::set_context_menu_y(qreal v) {
  set_input(in_.context_menu_y, v, &LauncherLayout::context_menu_y_changed);
}

void LauncherLayout::set_search_scroll_x(qreal v) {
  if (search_scroll_x_ == v) return;
  search_scroll_x_ = v;
  emit search_scroll_x_changed();
}

void LauncherLayout::set_category_bar_focused(bool v) {
  if (category_bar_focused_ == v) return;
  category_bar_focused_ = v;
  emit category_bar_focused_changed();
}

void LauncherLayout::update() {
  LayoutInputs& in = in_;
  in.width = window_ ? window_->width() : 0;
  in.height = window_ ? window_->height() : 0;
  in.native_frame = view_.native_frame();
  in.list_item_height = view_.list_item_height();
  in.window_height_written = view_.window_height_written();
  in.window_height_value = view_.window_height_value();
  in.compact_search = view_.compact_search();
  in.query_empty = view_.query_empty();
  in.session_active = view_.session_active();
  in.compact_expanded = view_.compact_expanded();
  in.dark_theme = view_.dark_theme();
  in.detail_open = view_.detail()->open();
  in.selected_index = view_.selected_index();
  in.detail_from_empty_state = view_.detail()->from_empty_state();
  in.detail_preferred_width = view_.detail()->preferred_width();
  in.detail_blocks_height = view_.detail()->blocks_height();
  in.chip_rows = count_of(view_.category_filters());
  in.detail_action_rows = count_of(view_.detail()->actions_model());
  in.context_menu_rows = count_of(view_.context_menu()->entries());
  in.context_menu_width = view_.context_menu()->width();
  in.context_menu_from_keyboard = view_.context_menu()->from_keyboard();
  in.model_rows = 0;
  in.last_row_sections_before = 0;
  in.last_row_opens_section = false;
  if (auto* results = dynamic_cast<ResultRowModel*>(view_.results_model())) {
    const auto& rows = results->rows();
    in.model_rows = results->count();
    if (!rows.empty()) {
      in.last_row_sections_before = rows.back().sections_before;
      in.last_row_opens_section = !rows.back().section_id.empty();
    }
  }
  if (in.model_rows > kMaxShownRows && in.model_rows != too_long_reported_) {
    qWarning("launcher: result list of %d rows is too long to show", in.model_rows);
    too_long_reported_ = in.model_rows;
  }

  // Every value is stored before any binding hears of a change: a handler that writes an input
  // back (the scroll offset clamped to a shorter list, say) updates again from settled values.
  const LayoutValues old = std::exchange(v_, compute_launcher_layout(in));
  const LayoutValues& v = v_;
#define VEMRA_TELL(name) \
  if (!(old.name == v.name)) emit name##_changed();
  VEMRA_TELL(window_background_color)
  VEMRA_TELL(window_border_color)
  VEMRA_TELL(back_glyph_name)
  VEMRA_TELL(inset)
  VEMRA_TELL(chip_rows)
  VEMRA_TELL(result_rows)
  VEMRA_TELL(detail_action_rows)
  VEMRA_TELL(compact_collapsed)
  VEMRA_TELL(panel_inner_width)
  VEMRA_TELL(panel_inner_height)
  VEMRA_TELL(content_width)
  VEMRA_TELL(preferred_window_height)
  VEMRA_TELL(window_height)
  VEMRA_TELL(minimum_window_height)
  VEMRA_TELL(content_height)
  VEMRA_TELL(results_area_height)
  VEMRA_TELL(detail_visible)
  VEMRA_TELL(detail_share)
  VEMRA_TELL(results_width)
  VEMRA_TELL(detail_panel_width)
  VEMRA_TELL(detail_content_height)
  VEMRA_TELL(detail_actions_area_height)
  VEMRA_TELL(detail_blocks_area_height)
  VEMRA_TELL(section_header_count)
  VEMRA_TELL(results_content_height)
  VEMRA_TELL(visible_row_start)
  VEMRA_TELL(visible_row_end)
  VEMRA_TELL(visible_row_count)
  VEMRA_TELL(context_menu_box_width)
  VEMRA_TELL(context_menu_box_height)
  VEMRA_TELL(context_menu_box_x)
  VEMRA_TELL(context_menu_box_y)
#undef VEMRA_TELL
}

}  // namespace vemra::ui
