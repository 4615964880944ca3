#include "ui/launcher/launcher_view_model.h"

#include "ui/launcher/launcher_window.h"

namespace vemra::ui {

void LauncherViewModel::search_text_edited(const QString& text) {
  if (window_) window_->invoke_search_text_edited(text.toStdString());
}
QString LauncherViewModel::rewrite_search_text(const QString& text) {
  return window_ ? QString::fromStdString(window_->invoke_rewrite_search_text(text.toStdString())) : QString();
}
void LauncherViewModel::result_chosen(int row) {
  if (window_) window_->invoke_result_chosen(row);
}
void LauncherViewModel::selected_index_changed(int row) {
  if (window_) window_->invoke_selected_index_changed(row);
}
void LauncherViewModel::visible_rows_changed(int first, int end) {
  if (window_) window_->invoke_visible_rows_changed(first, end);
}
void LauncherViewModel::context_menu_requested(int row, bool from_keyboard) {
  if (window_) window_->invoke_context_menu_requested(row, from_keyboard);
}
void LauncherViewModel::context_menu_entry_chosen() {
  if (window_) window_->invoke_context_menu_entry_chosen();
}
void LauncherViewModel::launch_requested(const QString& action) {
  if (window_) window_->invoke_launch_requested(action.toStdString());
}
void LauncherViewModel::category_filter_chosen(const QString& category) {
  if (window_) window_->invoke_category_filter_chosen(category.toStdString());
}
void LauncherViewModel::compact_expand_requested() {
  if (window_) window_->invoke_compact_expand_requested();
}
void LauncherViewModel::escape_detail() {
  if (window_) window_->invoke_escape_detail();
}
void LauncherViewModel::exit_session() {
  if (window_) window_->invoke_exit_session();
}
void LauncherViewModel::hide_requested() {
  if (window_) window_->invoke_hide_requested();
}
void LauncherViewModel::submit_session_query() {
  if (window_) window_->invoke_submit_session_query();
}
void LauncherViewModel::empty_state_clicked() {
  if (window_) window_->invoke_empty_state_clicked();
}
void LauncherViewModel::detail_link_clicked(const QString& url) {
  if (window_) window_->invoke_detail_link_clicked(url.toStdString());
}
void LauncherViewModel::detail_action_clicked(int action) {
  if (window_) window_->invoke_detail_action_clicked(action);
}
void LauncherViewModel::session_chip_clicked() {
  if (window_) window_->invoke_session_chip_clicked();
}
void LauncherViewModel::settings_requested() {
  if (window_) window_->invoke_settings_requested();
}

int LauncherViewModel::utf16_index_of_byte_offset(const QString& text, int offset) const {
  if (offset <= 0) return 0;
  int bytes = 0;
  qsizetype i = 0;
  while (i < text.size() && bytes < offset) {
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
      bytes += 4;
      i += 2;
    } else {
      bytes += c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
      i += 1;
    }
  }
  return static_cast<int>(i);
}

}  // namespace vemra::ui
