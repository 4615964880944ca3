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

namespace vemra::ui {

struct LauncherCallbacks;

// The outcome a plugin action left on its row: the row's id, the title and badge shown in place
// of the row's own.
class ActionStatus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the launcher's view model")
  Q_PROPERTY(QString row_id MEMBER row_id_ NOTIFY row_id_changed)
  Q_PROPERTY(QString text MEMBER text_ NOTIFY text_changed)
  Q_PROPERTY(QString badge MEMBER badge_ NOTIFY badge_changed)

 public:
  const QString& row_id() const { return row_id_; }
  const QString& text() const { return text_; }
  const QString& badge() const { return badge_; }
  void set_row_id(const QString& v) { assign(row_id_, v, &ActionStatus::row_id_changed); }
  void set_text(const QString& v) { assign(text_, v, &ActionStatus::text_changed); }
  void set_badge(const QString& v) { assign(badge_, v, &ActionStatus::badge_changed); }

 signals:
  void row_id_changed();
  void text_changed();
  void badge_changed();

 private:
  void assign(QString& field, const QString& value, void (ActionStatus::*changed)()) {
    if (field == value) return;
    field = value;
    emit(this->*changed)();
  }

  QString row_id_;
  QString text_;
  QString badge_;
};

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
  Q_PROPERTY(QObject* results_model MEMBER results_model_ NOTIFY results_model_changed)
  Q_PROPERTY(QObject* category_filters MEMBER category_filters_ NOTIFY category_filters_changed)
  Q_PROPERTY(QString category_filter MEMBER category_filter_ NOTIFY category_filter_changed)
  Q_PROPERTY(int category_filter_index MEMBER category_filter_index_ NOTIFY category_filter_index_changed)
  Q_PROPERTY(int selected_index MEMBER selected_index_ NOTIFY selected_index_changed)
  Q_PROPERTY(bool session_active MEMBER session_active_ NOTIFY session_active_changed)
  Q_PROPERTY(bool session_submit_allowed MEMBER session_submit_allowed_ NOTIFY session_submit_allowed_changed)
  Q_PROPERTY(QString session_title MEMBER session_title_ NOTIFY session_title_changed)
  Q_PROPERTY(QObject* detail_blocks_model MEMBER detail_blocks_model_ NOTIFY detail_blocks_model_changed)
  Q_PROPERTY(QObject* detail_actions_model MEMBER detail_actions_model_ NOTIFY detail_actions_model_changed)
  Q_PROPERTY(QString detail_title MEMBER detail_title_ NOTIFY detail_title_changed)
  Q_PROPERTY(QString detail_subtitle MEMBER detail_subtitle_ NOTIFY detail_subtitle_changed)
  Q_PROPERTY(QString detail_source MEMBER detail_source_ NOTIFY detail_source_changed)
  Q_PROPERTY(int detail_preferred_width MEMBER detail_preferred_width_ NOTIFY detail_preferred_width_changed)
  Q_PROPERTY(bool detail_scrollable MEMBER detail_scrollable_ NOTIFY detail_scrollable_changed)
  Q_PROPERTY(qreal detail_blocks_height MEMBER detail_blocks_height_ NOTIFY detail_blocks_height_changed)
  Q_PROPERTY(bool detail_open MEMBER detail_open_ NOTIFY detail_open_changed)
  Q_PROPERTY(bool detail_from_empty_state MEMBER detail_from_empty_state_ NOTIFY detail_from_empty_state_changed)
  Q_PROPERTY(int detail_request_id MEMBER detail_request_id_ NOTIFY detail_request_id_changed)
  Q_PROPERTY(QString empty_state_title MEMBER empty_state_title_ NOTIFY empty_state_title_changed)
  Q_PROPERTY(QString empty_state_hint MEMBER empty_state_hint_ NOTIFY empty_state_hint_changed)
  Q_PROPERTY(QString empty_state_glyph MEMBER empty_state_glyph_ NOTIFY empty_state_glyph_changed)
  Q_PROPERTY(QString empty_state_image MEMBER empty_state_image_ NOTIFY empty_state_image_changed)
  Q_PROPERTY(int query_generation MEMBER query_generation_ NOTIFY query_generation_changed)
  Q_PROPERTY(vemra::ui::ActionStatus* action_status READ action_status CONSTANT)
  Q_PROPERTY(QString error_text MEMBER error_text_ NOTIFY error_text_changed)
  Q_PROPERTY(bool searching MEMBER searching_ NOTIFY searching_changed)
  Q_PROPERTY(bool loading_more MEMBER loading_more_ NOTIFY loading_more_changed)
  Q_PROPERTY(int search_cursor_request MEMBER search_cursor_request_ NOTIFY search_cursor_request_changed)
  Q_PROPERTY(int search_cursor_serial MEMBER search_cursor_serial_ NOTIFY search_cursor_serial_changed)
  Q_PROPERTY(bool results_ready MEMBER results_ready_ NOTIFY results_ready_changed)
  Q_PROPERTY(bool results_revealed MEMBER results_revealed_ NOTIFY results_revealed_changed)
  Q_PROPERTY(qreal results_opacity MEMBER results_opacity_ NOTIFY results_opacity_changed)
  Q_PROPERTY(QString header_icon_primary MEMBER header_icon_primary_ NOTIFY header_icon_primary_changed)
  Q_PROPERTY(QString header_glyph_primary MEMBER header_glyph_primary_ NOTIFY header_glyph_primary_changed)
  Q_PROPERTY(QString header_icon_secondary MEMBER header_icon_secondary_ NOTIFY header_icon_secondary_changed)
  Q_PROPERTY(QString header_glyph_secondary MEMBER header_glyph_secondary_ NOTIFY header_glyph_secondary_changed)
  Q_PROPERTY(qreal header_icon_swap MEMBER header_icon_swap_ NOTIFY header_icon_swap_changed)
  Q_PROPERTY(bool header_icon_animate MEMBER header_icon_animate_ NOTIFY header_icon_animate_changed)
  Q_PROPERTY(bool header_icon_flip MEMBER header_icon_flip_ NOTIFY header_icon_flip_changed)
  Q_PROPERTY(QObject* context_menu_entries MEMBER context_menu_entries_ NOTIFY context_menu_entries_changed)
  Q_PROPERTY(bool context_menu_from_keyboard MEMBER context_menu_from_keyboard_ NOTIFY context_menu_from_keyboard_changed)
  Q_PROPERTY(bool context_menu_shown MEMBER context_menu_shown_ NOTIFY context_menu_shown_changed)
  Q_PROPERTY(qreal context_menu_width MEMBER context_menu_width_ NOTIFY context_menu_width_changed)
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
  QObject* results_model() const { return results_model_; }
  QObject* category_filters() const { return category_filters_; }
  const QString& category_filter() const { return category_filter_; }
  int category_filter_index() const { return category_filter_index_; }
  int selected_index() const { return selected_index_; }
  bool session_active() const { return session_active_; }
  bool session_submit_allowed() const { return session_submit_allowed_; }
  const QString& session_title() const { return session_title_; }
  QObject* detail_blocks_model() const { return detail_blocks_model_; }
  QObject* detail_actions_model() const { return detail_actions_model_; }
  const QString& detail_title() const { return detail_title_; }
  const QString& detail_subtitle() const { return detail_subtitle_; }
  const QString& detail_source() const { return detail_source_; }
  int detail_preferred_width() const { return detail_preferred_width_; }
  bool detail_scrollable() const { return detail_scrollable_; }
  qreal detail_blocks_height() const { return detail_blocks_height_; }
  bool detail_open() const { return detail_open_; }
  bool detail_from_empty_state() const { return detail_from_empty_state_; }
  int detail_request_id() const { return detail_request_id_; }
  const QString& empty_state_title() const { return empty_state_title_; }
  const QString& empty_state_hint() const { return empty_state_hint_; }
  const QString& empty_state_glyph() const { return empty_state_glyph_; }
  const QString& empty_state_image() const { return empty_state_image_; }
  int query_generation() const { return query_generation_; }
  ActionStatus* action_status() { return &action_status_; }
  // The window's face writes the group through these.
  const QString& action_status_row_id() const { return action_status_.row_id(); }
  const QString& action_status_text() const { return action_status_.text(); }
  const QString& action_status_badge() const { return action_status_.badge(); }
  const QString& error_text() const { return error_text_; }
  bool searching() const { return searching_; }
  bool loading_more() const { return loading_more_; }
  int search_cursor_request() const { return search_cursor_request_; }
  int search_cursor_serial() const { return search_cursor_serial_; }
  bool results_ready() const { return results_ready_; }
  bool results_revealed() const { return results_revealed_; }
  qreal results_opacity() const { return results_opacity_; }
  const QString& header_icon_primary() const { return header_icon_primary_; }
  const QString& header_glyph_primary() const { return header_glyph_primary_; }
  const QString& header_icon_secondary() const { return header_icon_secondary_; }
  const QString& header_glyph_secondary() const { return header_glyph_secondary_; }
  qreal header_icon_swap() const { return header_icon_swap_; }
  bool header_icon_animate() const { return header_icon_animate_; }
  bool header_icon_flip() const { return header_icon_flip_; }
  QObject* context_menu_entries() const { return context_menu_entries_; }
  bool context_menu_from_keyboard() const { return context_menu_from_keyboard_; }
  bool context_menu_shown() const { return context_menu_shown_; }
  qreal context_menu_width() const { return context_menu_width_; }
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
  void set_results_model(QObject* v) { assign(results_model_, v, &LauncherViewModel::results_model_changed); }
  void set_category_filters(QObject* v) { assign(category_filters_, v, &LauncherViewModel::category_filters_changed); }
  void set_category_filter(const QString& v) { assign(category_filter_, v, &LauncherViewModel::category_filter_changed); }
  void set_category_filter_index(int v) { assign(category_filter_index_, v, &LauncherViewModel::category_filter_index_changed); }
  void set_selected_index(int v) { assign(selected_index_, v, &LauncherViewModel::selected_index_changed); }
  void set_session_active(bool v) { assign(session_active_, v, &LauncherViewModel::session_active_changed); }
  void set_session_submit_allowed(bool v) { assign(session_submit_allowed_, v, &LauncherViewModel::session_submit_allowed_changed); }
  void set_session_title(const QString& v) { assign(session_title_, v, &LauncherViewModel::session_title_changed); }
  void set_detail_blocks_model(QObject* v) { assign(detail_blocks_model_, v, &LauncherViewModel::detail_blocks_model_changed); }
  void set_detail_actions_model(QObject* v) { assign(detail_actions_model_, v, &LauncherViewModel::detail_actions_model_changed); }
  void set_detail_title(const QString& v) { assign(detail_title_, v, &LauncherViewModel::detail_title_changed); }
  void set_detail_subtitle(const QString& v) { assign(detail_subtitle_, v, &LauncherViewModel::detail_subtitle_changed); }
  void set_detail_source(const QString& v) { assign(detail_source_, v, &LauncherViewModel::detail_source_changed); }
  void set_detail_preferred_width(int v) { assign(detail_preferred_width_, v, &LauncherViewModel::detail_preferred_width_changed); }
  void set_detail_scrollable(bool v) { assign(detail_scrollable_, v, &LauncherViewModel::detail_scrollable_changed); }
  void set_detail_blocks_height(qreal v) { assign(detail_blocks_height_, v, &LauncherViewModel::detail_blocks_height_changed); }
  void set_detail_open(bool v) { assign(detail_open_, v, &LauncherViewModel::detail_open_changed); }
  void set_detail_from_empty_state(bool v) { assign(detail_from_empty_state_, v, &LauncherViewModel::detail_from_empty_state_changed); }
  void set_detail_request_id(int v) { assign(detail_request_id_, v, &LauncherViewModel::detail_request_id_changed); }
  void set_empty_state_title(const QString& v) { assign(empty_state_title_, v, &LauncherViewModel::empty_state_title_changed); }
  void set_empty_state_hint(const QString& v) { assign(empty_state_hint_, v, &LauncherViewModel::empty_state_hint_changed); }
  void set_empty_state_glyph(const QString& v) { assign(empty_state_glyph_, v, &LauncherViewModel::empty_state_glyph_changed); }
  void set_empty_state_image(const QString& v) { assign(empty_state_image_, v, &LauncherViewModel::empty_state_image_changed); }
  void set_query_generation(int v) { assign(query_generation_, v, &LauncherViewModel::query_generation_changed); }
  void set_action_status_row_id(const QString& v) { action_status_.set_row_id(v); }
  void set_action_status_text(const QString& v) { action_status_.set_text(v); }
  void set_action_status_badge(const QString& v) { action_status_.set_badge(v); }
  void set_error_text(const QString& v) { assign(error_text_, v, &LauncherViewModel::error_text_changed); }
  void set_searching(bool v) { assign(searching_, v, &LauncherViewModel::searching_changed); }
  void set_loading_more(bool v) { assign(loading_more_, v, &LauncherViewModel::loading_more_changed); }
  void set_search_cursor_request(int v) { assign(search_cursor_request_, v, &LauncherViewModel::search_cursor_request_changed); }
  void set_search_cursor_serial(int v) { assign(search_cursor_serial_, v, &LauncherViewModel::search_cursor_serial_changed); }
  void set_results_ready(bool v) { assign(results_ready_, v, &LauncherViewModel::results_ready_changed); }
  void set_results_revealed(bool v) { assign(results_revealed_, v, &LauncherViewModel::results_revealed_changed); }
  void set_results_opacity(qreal v) { assign(results_opacity_, v, &LauncherViewModel::results_opacity_changed); }
  void set_header_icon_primary(const QString& v) { assign(header_icon_primary_, v, &LauncherViewModel::header_icon_primary_changed); }
  void set_header_glyph_primary(const QString& v) { assign(header_glyph_primary_, v, &LauncherViewModel::header_glyph_primary_changed); }
  void set_header_icon_secondary(const QString& v) { assign(header_icon_secondary_, v, &LauncherViewModel::header_icon_secondary_changed); }
  void set_header_glyph_secondary(const QString& v) { assign(header_glyph_secondary_, v, &LauncherViewModel::header_glyph_secondary_changed); }
  void set_header_icon_swap(qreal v) { assign(header_icon_swap_, v, &LauncherViewModel::header_icon_swap_changed); }
  void set_header_icon_animate(bool v) { assign(header_icon_animate_, v, &LauncherViewModel::header_icon_animate_changed); }
  void set_header_icon_flip(bool v) { assign(header_icon_flip_, v, &LauncherViewModel::header_icon_flip_changed); }
  void set_context_menu_entries(QObject* v) { assign(context_menu_entries_, v, &LauncherViewModel::context_menu_entries_changed); }
  void set_context_menu_from_keyboard(bool v) { assign(context_menu_from_keyboard_, v, &LauncherViewModel::context_menu_from_keyboard_changed); }
  void set_context_menu_shown(bool v) { assign(context_menu_shown_, v, &LauncherViewModel::context_menu_shown_changed); }
  void set_context_menu_width(qreal v) { assign(context_menu_width_, v, &LauncherViewModel::context_menu_width_changed); }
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
  void detail_blocks_model_changed();
  void detail_actions_model_changed();
  void detail_title_changed();
  void detail_subtitle_changed();
  void detail_source_changed();
  void detail_preferred_width_changed();
  void detail_scrollable_changed();
  void detail_blocks_height_changed();
  void detail_open_changed();
  void detail_from_empty_state_changed();
  void detail_request_id_changed();
  void empty_state_title_changed();
  void empty_state_hint_changed();
  void empty_state_glyph_changed();
  void empty_state_image_changed();
  void query_generation_changed();
  void error_text_changed();
  void searching_changed();
  void loading_more_changed();
  void search_cursor_request_changed();
  void search_cursor_serial_changed();
  void results_ready_changed();
  void results_revealed_changed();
  void results_opacity_changed();
  void header_icon_primary_changed();
  void header_glyph_primary_changed();
  void header_icon_secondary_changed();
  void header_glyph_secondary_changed();
  void header_icon_swap_changed();
  void header_icon_animate_changed();
  void header_icon_flip_changed();
  void context_menu_entries_changed();
  void context_menu_from_keyboard_changed();
  void context_menu_shown_changed();
  void context_menu_width_changed();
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
    if (field == value) return;
    field = value;
    emit(this->*changed)();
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
  QObject* results_model_ = nullptr;
  QObject* category_filters_ = nullptr;
  QString category_filter_;
  int category_filter_index_ = 0;
  int selected_index_ = -1;
  bool session_active_ = false;
  bool session_submit_allowed_ = false;
  QString session_title_;
  QObject* detail_blocks_model_ = nullptr;
  QObject* detail_actions_model_ = nullptr;
  QString detail_title_;
  QString detail_subtitle_;
  QString detail_source_;
  int detail_preferred_width_ = 0;
  bool detail_scrollable_ = false;
  qreal detail_blocks_height_ = 0;
  bool detail_open_ = false;
  bool detail_from_empty_state_ = false;
  int detail_request_id_ = 0;
  QString empty_state_title_;
  QString empty_state_hint_;
  QString empty_state_glyph_;
  QString empty_state_image_;
  int query_generation_ = 0;
  ActionStatus action_status_;
  QString error_text_;
  bool searching_ = false;
  bool loading_more_ = false;
  int search_cursor_request_ = 0;
  int search_cursor_serial_ = 0;
  bool results_ready_ = false;
  bool results_revealed_ = true;
  qreal results_opacity_ = 1.0;
  QString header_icon_primary_;
  QString header_glyph_primary_;
  QString header_icon_secondary_;
  QString header_glyph_secondary_;
  qreal header_icon_swap_ = 1.0;
  bool header_icon_animate_ = true;
  bool header_icon_flip_ = false;
  QObject* context_menu_entries_ = nullptr;
  bool context_menu_from_keyboard_ = false;
  bool context_menu_shown_ = false;
  qreal context_menu_width_ = 292;
  bool current_row_has_actions_ = false;
  int language_index_ = 0;
  QString search_text_;
};

}  // namespace vemra::ui
