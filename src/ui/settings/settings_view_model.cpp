#include "ui/settings/settings_view_model_p.h"

#include <string>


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
  if (calls_) calls_->page_selected.invoke(id.toStdString());
}
void SettingsViewModel::browse_folder(const QString& key) {
  if (calls_) calls_->browse_folder.invoke(key.toStdString());
}
void SettingsViewModel::hotkey_recording_changed(bool recording) {
  if (recording == hotkey_recording_) return;
  hotkey_recording_ = recording;
  if (calls_) calls_->hotkey_recording_changed.invoke(recording);
}
void SettingsViewModel::end_hotkey_recording() {
  hotkey_recording_changed(false);
  emit hotkey_recording_ended();
}
void SettingsViewModel::close_requested() {
  if (calls_) calls_->close_requested.invoke();
}
bool SettingsViewModel::can_drop_priority(bool has_text, const QString& text, const QString& key) {
  return calls_ && calls_->can_drop_priority.invoke(drag_data(has_text, text), key.toStdString());
}
void SettingsViewModel::priority_dropped(bool has_text, const QString& text, const QString& key, bool after) {
  if (calls_) calls_->priority_dropped.invoke(drag_data(has_text, text), key.toStdString(), after);
}
void SettingsViewModel::setting_changed(const QString& key, const QString& value) {
  if (calls_) calls_->setting_changed.invoke(key.toStdString(), value.toStdString());
}
void SettingsViewModel::shortcut_deleted(int index) {
  if (calls_) calls_->shortcut_deleted.invoke(index);
}
void SettingsViewModel::shortcut_saved(int index, const QStringList& fields) {
  if (!calls_) return;
  std::string f[9];
  for (int i = 0; i < 9 && i < fields.size(); ++i) f[i] = fields[i].toStdString();
  calls_->shortcut_saved.invoke(index, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
}

}  // namespace vemra::ui
