#include "ui/launcher/launcher_view_model_p.h"

#include "ui/launcher/launcher_callbacks.h"


namespace vemra::ui {

void LauncherViewModel::search_text_edited(const QString& text) {
  if (callbacks_) callbacks_->search_text_edited.invoke(text.toStdString());
}
QString LauncherViewModel::rewrite_search_text(const QString& text) {
  return callbacks_ ? QString::fromStdString(callbacks_->rewrite_search_text.invoke(text.toStdString())) : QString();
}
void LauncherViewModel::result_chosen(int row) {
  if (callbacks_) callbacks_->result_chosen.invoke(row);
}
void LauncherViewModel::selected_index_changed(int row) {
  if (callbacks_) callbacks_->selected_index_changed.invoke(row);
}
void LauncherViewModel::visible_rows_changed(int first, int end) {
  if (callbacks_) callbacks_->visible_rows_changed.invoke(first, end);
}
void LauncherViewModel::context_menu_requested(int row, bool from_keyboard) {
  if (callbacks_) callbacks_->context_menu_requested.invoke(row, from_keyboard);
}
void LauncherViewModel::context_menu_entry_chosen() {
  if (callbacks_) callbacks_->context_menu_entry_chosen.invoke();
}
void LauncherViewModel::launch_requested(const QString& action) {
  if (callbacks_) callbacks_->launch_requested.invoke(action.toStdString());
}
bool LauncherViewModel::context_shortcut(const QString& action) {
  return callbacks_ && callbacks_->context_shortcut.invoke(action.toStdString());
}
void LauncherViewModel::category_filter_chosen(const QString& category) {
  if (callbacks_) callbacks_->category_filter_chosen.invoke(category.toStdString());
}
void LauncherViewModel::compact_expand_requested() {
  if (callbacks_) callbacks_->compact_expand_requested.invoke();
}
void LauncherViewModel::escape_detail() {
  if (callbacks_) callbacks_->escape_detail.invoke();
}
void LauncherViewModel::exit_session() {
  if (callbacks_) callbacks_->exit_session.invoke();
}
void LauncherViewModel::hide_requested() {
  if (callbacks_) callbacks_->hide_requested.invoke();
}
void LauncherViewModel::submit_session_query() {
  if (callbacks_) callbacks_->submit_session_query.invoke();
}
void LauncherViewModel::empty_state_clicked() {
  if (callbacks_) callbacks_->empty_state_clicked.invoke();
}
void LauncherViewModel::detail_link_clicked(const QString& url) {
  if (callbacks_) callbacks_->detail_link_clicked.invoke(url.toStdString());
}
void LauncherViewModel::detail_action_clicked(int action) {
  if (callbacks_) callbacks_->detail_action_clicked.invoke(action);
}
void LauncherViewModel::session_chip_clicked() {
  if (callbacks_) callbacks_->session_chip_clicked.invoke();
}
void LauncherViewModel::settings_requested() {
  if (callbacks_) callbacks_->settings_requested.invoke();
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
