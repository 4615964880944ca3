// The launcher window's view model: what the QML root binds to and calls. Program code writes
// the typed properties through the window (each change notifies its bindings); the QML writes
// back only what the user changes there (the selected row, the compact expansion and the
// results-ready flag an edit clears). The window's calls arrive as invokables and raise the
// window's callbacks; program code's navigation requests go the other way as signals. UI thread
// only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/launcher/launcher_view_groups_p.h"

namespace vemra::ui {

struct LauncherCallbacks;

class LauncherViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the launcher window")
  Q_PROPERTY(int window_width MEMBER window_width_ NOTIFY window_width_changed)
  Q_PROPERTY(bool window_height_written MEMBER window_height_written_ NOTIFY window_height_written_changed)
  Q_PROPERTY(qreal window_height_value MEMBER window_height_value_ NOTIFY window_height_value_changed)
  Q_PROPERTY(qreal list_item_height MEMBER list_item_height_ NOTIFY list_item_height_changed)
  Q_PROPERTY(QString font_family MEMBER font_family_ NOTIFY font_family_changed)
  Q_PROPERTY(qreal font_size MEMBER font_size_ NOTIFY font_size_changed)
  Q_PROPERTY(bool compact_search MEMBER compact_search_ NOTIFY compact_search_changed)
  Q_PROPERTY(bool compact_expanded MEMBER compact_expanded_ NOTIFY compact_expanded_changed)
  Q_PROPERTY(bool query_empty MEMBER query_empty_ NOTIFY query_empty_changed)
  Q_PROPERTY(bool animations_enabled MEMBER animations_enabled_ NOTIFY animations_enabled_changed)
  Q_PROPERTY(bool dark_theme MEMBER dark_theme_ NOTIFY dark_theme_changed)
  Q_PROPERTY(QColor accent_color MEMBER accent_color_ NOTIFY accent_color_changed)
  Q_PROPERTY(QColor accent_soft_color MEMBER accent_soft_color_ NOTIFY accent_soft_color_changed)
  Q_PROPERTY(bool native_frame MEMBER native_frame_ NOTIFY native_frame_changed)
  Q_PROPERTY(vemra::ui::RecordListBase* results_model MEMBER results_model_ NOTIFY results_model_changed)
  Q_PROPERTY(vemra::ui::RecordListBase* category_filters MEMBER category_filters_ NOTIFY category_filters_changed)
  Q_PROPERTY(QString category_filter MEMBER category_filter_ NOTIFY category_filter_changed)
  Q_PROPERTY(int category_filter_index MEMBER category_filter_index_ NOTIFY category_filter_index_changed)
  Q_PROPERTY(int selected_index MEMBER selected_index_ NOTIFY selected_index_changed)
  Q_PROPERTY(bool session_active MEMBER session_active_ NOTIFY session_active_changed)
  Q_PROPERTY(bool session_submit_allowed MEMBER session_submit_allowed_ NOTIFY session_submit_allowed_changed)
  Q_PROPERTY(QString session_title MEMBER session_title_ NOTIFY session_title_changed)
  // The regions' groups; the window's face writes them through these.
  Q_PROPERTY(vemra::ui::DetailState* detail READ detail CONSTANT)
  Q_PROPERTY(vemra::ui::EmptyState* empty_state READ empty_state CONSTANT)
  Q_PROPERTY(vemra::ui::ActionStatus* action_status READ action_status CONSTANT)
  Q_PROPERTY(vemra::ui::HeaderIconState* header_icon READ header_icon CONSTANT)
  Q_PROPERTY(vemra::ui::ContextMenuState* context_menu READ context_menu CONSTANT)
  Q_PROPERTY(QString error_text MEMBER error_text_ NOTIFY error_text_changed)
  Q_PROPERTY(bool searching MEMBER searching_ NOTIFY searching_changed)
  Q_PROPERTY(bool loading_more MEMBER loading_more_ NOTIFY loading_more_changed)
  Q_PROPERTY(int search_cursor_request MEMBER search_cursor_request_ NOTIFY search_cursor_request_changed)
  Q_PROPERTY(int search_cursor_serial MEMBER search_cursor_serial_ NOTIFY search_cursor_serial_changed)
  Q_PROPERTY(bool results_ready MEMBER results_ready_ NOTIFY results_ready_changed)
  Q_PROPERTY(bool results_revealed MEMBER results_revealed_ NOTIFY results_revealed_changed)
  Q_PROPERTY(qreal results_opacity MEMBER results_opacity_ NOTIFY results_opacity_changed)
  Q_PROPERTY(bool current_row_has_actions MEMBER current_row_has_actions_ NOTIFY current_row_has_actions_changed)
  Q_PROPERTY(int language_index MEMBER language_index_ NOTIFY language_index_changed)
  // The search input's text as the QML last reported it; program code asks for a new text
  // through search_text_requested.
  Q_PROPERTY(QString search_text MEMBER search_text_ NOTIFY search_text_changed)

 public:
  explicit LauncherViewModel(LauncherCallbacks* callbacks) : callbacks_(callbacks) {}
  // The window is going: later calls from QML do nothing.
  void detach() { callbacks_ = nullptr; }

  int window_width() const { return window_width_; }
  bool window_height_written() const { return window_height_written_; }
  qreal window_height_value() const { return window_height_value_; }
  qreal list_item_height() const { return list_item_height_; }
  const QString& font_family() const { return font_family_; }
  qreal font_size() const { return font_size_; }
  bool compact_search() const { return compact_search_; }
  bool compact_expanded() const { return compact_expanded_; }
  bool query_empty() const { return query_empty_; }
  bool animations_enabled() const { return animations_enabled_; }
  bool dark_theme() const { return dark_theme_; }
  const QColor& accent_color() const { return accent_color_; }
  const QColor& accent_soft_color() const { return accent_soft_color_; }
  bool native_frame() const { return native_frame_; }
  RecordListBase* results_model() const { return results_model_; }
  RecordListBase* category_filters() const { return category_filters_; }
  const QString& category_filter() const { return category_filter_; }
  int category_filter_index() const { return category_filter_index_; }
  int selected_index() const { return selected_index_; }
  bool session_active() const { return session_active_; }
  bool session_submit_allowed() const { return session_submit_allowed_; }
  const QString& session_title() const { return session_title_; }
  DetailState* detail() { return &detail_; }
  const DetailState* detail() const { return &detail_; }
  EmptyState* empty_state() { return &empty_state_; }
  const EmptyState* empty_state() const { return &empty_state_; }
  ActionStatus* action_status() { return &action_status_; }
  const ActionStatus* action_status() const { return &action_status_; }
  HeaderIconState* header_icon() { return &header_icon_; }
  const HeaderIconState* header_icon() const { return &header_icon_; }
  ContextMenuState* context_menu() { return &context_menu_; }
  const ContextMenuState* context_menu() const { return &context_menu_; }
  const QString& error_text() const { return error_text_; }
  bool searching() const { return searching_; }
  bool loading_more() const { return loading_more_; }
  int search_cursor_request() const { return search_cursor_request_; }
  int search_cursor_serial() const { return search_cursor_serial_; }
  bool results_ready() const { return results_ready_; }
  bool results_revealed() const { return results_revealed_; }
  qreal results_opacity() const { return results_opacity_; }
  bool current_row_has_actions() const { return current_row_has_actions_; }
  int language_index() const { return language_index_; }
  const QString& search_text() const { return search_text_; }

  void set_window_width(int v) { assign(window_width_, v, &LauncherViewModel::window_width_changed); }
  void set_window_height_written(bool v) { assign(window_height_written_, v, &LauncherViewModel::window_height_written_changed); }
  void set_window_height_value(qreal v) { assign(window_height_value_, v, &LauncherViewModel::window_height_value_changed); }
  void set_list_item_height(qreal v) { assign(list_item_height_, v, &LauncherViewModel::list_item_height_changed); }
  void set_font_family(const QString& v) { assign(font_family_, v, &LauncherViewModel::font_family_changed); }
  void set_font_size(qreal v) { assign(font_size_, v, &LauncherViewModel::font_size_changed); }
  void set_compact_search(bool v) { assign(compact_search_, v, &LauncherViewModel::compact_search_changed); }
  void set_compact_expanded(bool v) { assign(compact_expanded_, v, &LauncherViewModel::compact_expanded_changed); }
  void set_query_empty(bool v) { assign(query_empty_, v, &LauncherViewModel::query_empty_changed); }
  void set_animations_enabled(bool v) { assign(animations_enabled_, v, &LauncherViewModel::animations_enabled_changed); }
  void set_dark_theme(bool v) { assign(dark_theme_, v, &LauncherViewModel::dark_theme_changed); }
  void set_accent_color(const QColor& v) { assign(accent_color_, v, &LauncherViewModel::accent_color_changed); }
  void set_accent_soft_color(const QColor& v) { assign(accent_soft_color_, v, &LauncherViewModel::accent_soft_color_changed); }
  void set_native_frame(bool v) { assign(native_frame_, v, &LauncherViewModel::native_frame_changed); }
  void set_results_model(RecordListBase* v) { assign(results_model_, v, &LauncherViewModel::results_model_changed); }
  void set_category_filters(RecordListBase* v) { assign(category_filters_, v, &LauncherViewModel::category_filters_changed); }
  void set_category_filter(const QString& v) { assign(category_filter_, v, &LauncherViewModel::category_filter_changed); }
  void set_category_filter_index(int v) { assign(category_filter_index_, v, &LauncherViewModel::category_filter_index_changed); }
  void set_selected_index(int v) { assign(selected_index_, v, &LauncherViewModel::selected_index_changed); }
  void set_session_active(bool v) { assign(session_active_, v, &LauncherViewModel::session_active_changed); }
  void set_session_submit_allowed(bool v) { assign(session_submit_allowed_, v, &LauncherViewModel::session_submit_allowed_changed); }
  void set_session_title(const QString& v) { assign(session_title_, v, &LauncherViewModel::session_title_changed); }
  void set_error_text(const QString& v) { assign(error_text_, v, &LauncherViewModel::error_text_changed); }
  void set_searching(bool v) { assign(searching_, v, &LauncherViewModel::searching_changed); }
  void set_loading_more(bool v) { assign(loading_more_, v, &LauncherViewModel::loading_more_changed); }
  void set_search_cursor_request(int v) { assign(search_cursor_request_, v, &LauncherViewModel::search_cursor_request_changed); }
  void set_search_cursor_serial(int v) { assign(search_cursor_serial_, v, &LauncherViewModel::search_cursor_serial_changed); }
  void set_results_ready(bool v) { assign(results_ready_, v, &LauncherViewModel::results_ready_changed); }
  void set_results_revealed(bool v) { assign(results_revealed_, v, &LauncherViewModel::results_revealed_changed); }
  void set_results_opacity(qreal v) { assign(results_opacity_, v, &LauncherViewModel::results_opacity_changed); }
  void set_current_row_has_actions(bool v) { assign(current_row_has_actions_, v, &LauncherViewModel::current_row_has_actions_changed); }
  void set_language_index(int v) { assign(language_index_, v, &LauncherViewModel::language_index_changed); }

  Q_INVOKABLE void search_text_edited(const QString& text);
  Q_INVOKABLE QString rewrite_search_text(const QString& text);
  Q_INVOKABLE void result_chosen(int row);
  Q_INVOKABLE void selected_index_changed(int row);
  Q_INVOKABLE void visible_rows_changed(int first, int end);
  Q_INVOKABLE void context_menu_requested(int row, bool from_keyboard);
  Q_INVOKABLE void context_menu_entry_chosen();
  Q_INVOKABLE void launch_requested(const QString& action);
  Q_INVOKABLE bool context_shortcut(const QString& action);
  Q_INVOKABLE void category_filter_chosen(const QString& category);
  Q_INVOKABLE void compact_expand_requested();
  Q_INVOKABLE void escape_detail();
  Q_INVOKABLE void exit_session();
  Q_INVOKABLE void hide_requested();
  Q_INVOKABLE void submit_session_query();
  Q_INVOKABLE void empty_state_clicked();
  Q_INVOKABLE void detail_link_clicked(const QString& url);
  Q_INVOKABLE void detail_action_clicked(int action);
  Q_INVOKABLE void session_chip_clicked();
  Q_INVOKABLE void settings_requested();
  // The UTF-16 index of a byte offset into the UTF-8 form of `text`: clamped to the text, and
  // moved forward to the next character boundary from inside a character.
  Q_INVOKABLE int utf16_index_of_byte_offset(const QString& text, int offset) const;

 signals:
  void window_width_changed();
  void window_height_written_changed();
  void window_height_value_changed();
  void list_item_height_changed();
  void font_family_changed();
  void font_size_changed();
  void compact_search_changed();
  void compact_expanded_changed();
  void query_empty_changed();
  void animations_enabled_changed();
  void dark_theme_changed();
  void accent_color_changed();
  void accent_soft_color_changed();
  void native_frame_changed();
  void results_model_changed();
  void category_filters_changed();
  void category_filter_changed();
  void category_filter_index_changed();
  void selected_index_changed();
  void session_active_changed();
  void session_submit_allowed_changed();
  void session_title_changed();
  void error_text_changed();
  void searching_changed();
  void loading_more_changed();
  void search_cursor_request_changed();
  void search_cursor_serial_changed();
  void results_ready_changed();
  void results_revealed_changed();
  void results_opacity_changed();
  void current_row_has_actions_changed();
  void language_index_changed();
  void search_text_changed();
  // Program code's requests to the window's own navigation.
  void focus_search_input_requested();
  void select_next_result_requested();
  void select_previous_result_requested();
  void scroll_selected_result_into_view_requested();
  // The search input is to show `text` (no edit handler runs).
  void search_text_requested(const QString& text);

 private:
  template <class T>
  void assign(T& field, const T& value, void (LauncherViewModel::*changed)()) {
    assign_and_notify(*this, field, value, changed);
  }

  LauncherCallbacks* callbacks_;
  int window_width_ = 900;
  bool window_height_written_ = false;
  qreal window_height_value_ = 0;
  qreal list_item_height_ = 50;
  QString font_family_;
  qreal font_size_ = 14;
  bool compact_search_ = false;
  bool compact_expanded_ = false;
  bool query_empty_ = true;
  bool animations_enabled_ = true;
  bool dark_theme_ = true;
  QColor accent_color_ = QColor(0x00, 0x67, 0xC0);
  QColor accent_soft_color_ = QColor(0x00, 0x67, 0xC0, 0x28);
  bool native_frame_ = false;
  RecordListBase* results_model_ = nullptr;
  RecordListBase* category_filters_ = nullptr;
  QString category_filter_;
  int category_filter_index_ = 0;
  int selected_index_ = -1;
  bool session_active_ = false;
  bool session_submit_allowed_ = false;
  QString session_title_;
  DetailState detail_;
  EmptyState empty_state_;
  ActionStatus action_status_;
  HeaderIconState header_icon_;
  ContextMenuState context_menu_;
  QString error_text_;
  bool searching_ = false;
  bool loading_more_ = false;
  int search_cursor_request_ = 0;
  int search_cursor_serial_ = 0;
  bool results_ready_ = false;
  bool results_revealed_ = true;
  qreal results_opacity_ = 1.0;
  bool current_row_has_actions_ = false;
  int language_index_ = 0;
  QString search_text_;
};

}  // namespace vemra::ui
