#include "ui/settings/settings_view_model.h"

#include <string>

#include "ui/settings/settings_window.h"

namespace vemra::ui {
namespace {

DragData drag_data(bool has_text, const QString& text) {
  DragData data;
  if (has_text) data.text = text.toStdString();
  return data;
}

int scheme_of(bool dark) { return static_cast<int>(dark ? ColorScheme::dark : ColorScheme::light); }

}  // namespace

void SettingsViewModel::set_dark_mode(bool v) {
  assign(dark_mode_, v, &SettingsViewModel::dark_mode_changed);
  if (scheme_follows_dark_mode_) set_color_scheme(scheme_of(dark_mode_));
}

void SettingsViewModel::follow_dark_mode() {
  scheme_follows_dark_mode_ = true;
  set_color_scheme(scheme_of(dark_mode_));
}

void SettingsViewModel::page_selected(const QString& id) {
  if (window_) window_->invoke_page_selected(id.toStdString());
}
void SettingsViewModel::browse_folder(const QString& key) {
  if (window_) window_->invoke_browse_folder(key.toStdString());
}
void SettingsViewModel::close_requested() {
  if (window_) window_->invoke_close_requested();
}
bool SettingsViewModel::can_drop_priority(bool has_text, const QString& text, const QString& key) {
  return window_ && window_->invoke_can_drop_priority(drag_data(has_text, text), key.toStdString());
}
void SettingsViewModel::priority_dropped(bool has_text, const QString& text, const QString& key, bool after) {
  if (window_) window_->invoke_priority_dropped(drag_data(has_text, text), key.toStdString(), after);
}
void SettingsViewModel::setting_changed(const QString& key, const QString& value) {
  if (window_) window_->invoke_setting_changed(key.toStdString(), value.toStdString());
}
void SettingsViewModel::shortcut_deleted(int index) {
  if (window_) window_->invoke_shortcut_deleted(index);
}
void SettingsViewModel::shortcut_saved(int index, const QStringList& fields) {
  if (!window_) return;
  std::string f[9];
  for (int i = 0; i < 9 && i < fields.size(); ++i) f[i] = fields[i].toStdString();
  window_->invoke_shortcut_saved(index, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
}

}  // namespace vemra::ui
