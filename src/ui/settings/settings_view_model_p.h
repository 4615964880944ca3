// The settings window's view model: what the QML root binds to and calls. C++ writes the typed
// properties (each change notifies its bindings); the QML writes back only what it owns (the
// plugin-pages-expanded flag, the entry list's scroll offset and the two frame colours). The
// window's calls arrive as invokables and go to the handler registered on the window. UI thread
// only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ui/settings/settings_callbacks.h"
#include "ui/shared/assign_and_notify_p.h"
#include "ui/shared/record_list_models.h"

namespace vemra::ui {

class SettingsViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(vemra::ui::RecordListBase* pages MEMBER pages_ NOTIFY pages_changed)
  Q_PROPERTY(vemra::ui::RecordListBase* entries MEMBER entries_ NOTIFY entries_changed)
  Q_PROPERTY(QString current_page_id MEMBER current_page_id_ NOTIFY current_page_id_changed)
  Q_PROPERTY(QString current_page_title MEMBER current_page_title_ NOTIFY current_page_title_changed)
  Q_PROPERTY(bool dark_mode MEMBER dark_mode_ NOTIFY dark_mode_changed)
  Q_PROPERTY(QColor accent_color MEMBER accent_color_ NOTIFY accent_color_changed)
  Q_PROPERTY(bool animations_enabled MEMBER animations_enabled_ NOTIFY animations_enabled_changed)
  Q_PROPERTY(QString font_family MEMBER font_family_ NOTIFY font_family_changed)
  Q_PROPERTY(qreal font_size MEMBER font_size_ NOTIFY font_size_changed)
  Q_PROPERTY(QString status_text MEMBER status_text_ NOTIFY status_text_changed)
  Q_PROPERTY(bool status_is_error MEMBER status_is_error_ NOTIFY status_is_error_changed)
  Q_PROPERTY(bool edge_to_edge MEMBER edge_to_edge_ NOTIFY edge_to_edge_changed)
  Q_PROPERTY(bool plugins_expanded MEMBER plugins_expanded_ NOTIFY plugins_expanded_changed)
  // The standard widgets' scheme: 0 not set, 1 dark, 2 light.
  Q_PROPERTY(int color_scheme MEMBER color_scheme_ NOTIFY color_scheme_changed)
  // Index of the selected language: 0 source texts, 1 "en", 2 "zh-CN".
  Q_PROPERTY(int language_index MEMBER language_index_ NOTIFY language_index_changed)
  // Written by the window's bindings.
  Q_PROPERTY(qreal entries_scroll_offset MEMBER entries_scroll_offset_ NOTIFY entries_scroll_offset_changed)
  Q_PROPERTY(QColor window_background_color MEMBER window_background_color_ NOTIFY window_background_color_changed)
  Q_PROPERTY(QColor window_border_color MEMBER window_border_color_ NOTIFY window_border_color_changed)

 public:
  explicit SettingsViewModel(SettingsCallbacks* calls) : calls_(calls) {}
  // The window is going: later calls from QML do nothing, and a drop question answers false.
  void detach() { calls_ = nullptr; }

  RecordListBase* pages() const { return pages_; }
  RecordListBase* entries() const { return entries_; }
  const QString& current_page_id() const { return current_page_id_; }
  const QString& current_page_title() const { return current_page_title_; }
  bool dark_mode() const { return dark_mode_; }
  const QColor& accent_color() const { return accent_color_; }
  bool animations_enabled() const { return animations_enabled_; }
  const QString& font_family() const { return font_family_; }
  qreal font_size() const { return font_size_; }
  const QString& status_text() const { return status_text_; }
  bool status_is_error() const { return status_is_error_; }
  bool edge_to_edge() const { return edge_to_edge_; }
  bool plugins_expanded() const { return plugins_expanded_; }
  int color_scheme() const { return color_scheme_; }
  int language_index() const { return language_index_; }
  qreal entries_scroll_offset() const { return entries_scroll_offset_; }
  const QColor& window_background_color() const { return window_background_color_; }
  const QColor& window_border_color() const { return window_border_color_; }

  void set_pages(RecordListBase* v) { assign(pages_, v, &SettingsViewModel::pages_changed); }
  void set_entries(RecordListBase* v) { assign(entries_, v, &SettingsViewModel::entries_changed); }
  void set_current_page_id(const QString& v) { assign(current_page_id_, v, &SettingsViewModel::current_page_id_changed); }
  void set_current_page_title(const QString& v) {
    assign(current_page_title_, v, &SettingsViewModel::current_page_title_changed);
  }
  // The standard widgets' scheme follows it once `follow_dark_mode` was called.
  void set_dark_mode(bool v);
  void set_accent_color(const QColor& v) { assign(accent_color_, v, &SettingsViewModel::accent_color_changed); }
  void set_animations_enabled(bool v) { assign(animations_enabled_, v, &SettingsViewModel::animations_enabled_changed); }
  void set_font_family(const QString& v) { assign(font_family_, v, &SettingsViewModel::font_family_changed); }
  void set_font_size(qreal v) { assign(font_size_, v, &SettingsViewModel::font_size_changed); }
  void set_status_text(const QString& v) { assign(status_text_, v, &SettingsViewModel::status_text_changed); }
  void set_status_is_error(bool v) { assign(status_is_error_, v, &SettingsViewModel::status_is_error_changed); }
  void set_edge_to_edge(bool v) { assign(edge_to_edge_, v, &SettingsViewModel::edge_to_edge_changed); }
  void set_plugins_expanded(bool v) { assign(plugins_expanded_, v, &SettingsViewModel::plugins_expanded_changed); }
  void set_color_scheme(int v) { assign(color_scheme_, v, &SettingsViewModel::color_scheme_changed); }
  void set_language_index(int v) { assign(language_index_, v, &SettingsViewModel::language_index_changed); }
  void follow_dark_mode();

  Q_INVOKABLE void page_selected(const QString& id);
  Q_INVOKABLE void browse_folder(const QString& key);
  Q_INVOKABLE void close_requested();
  Q_INVOKABLE bool can_drop_priority(bool has_text, const QString& text, const QString& key);
  Q_INVOKABLE void priority_dropped(bool has_text, const QString& text, const QString& key, bool after);
  Q_INVOKABLE void setting_changed(const QString& key, const QString& value);
  Q_INVOKABLE void shortcut_deleted(int index);
  // `fields`: the nine form texts in the order of the window's callback.
  Q_INVOKABLE void shortcut_saved(int index, const QStringList& fields);
  // A hotkey field began or ended recording; reported once per change.
  Q_INVOKABLE void hotkey_recording_changed(bool recording);
  // Ends a recording under way (the window hides, the page goes): reported at once, and the
  // field is told with `hotkey_recording_ended`.
  void end_hotkey_recording();

 signals:
  void hotkey_recording_ended();
  void pages_changed();
  void entries_changed();
  void current_page_id_changed();
  void current_page_title_changed();
  void dark_mode_changed();
  void accent_color_changed();
  void animations_enabled_changed();
  void font_family_changed();
  void font_size_changed();
  void status_text_changed();
  void status_is_error_changed();
  void edge_to_edge_changed();
  void plugins_expanded_changed();
  void color_scheme_changed();
  void language_index_changed();
  void entries_scroll_offset_changed();
  void window_background_color_changed();
  void window_border_color_changed();
  // The entry list goes back to its top (a page change asks for it).
  void scroll_entries_to_top();

 private:
  template <class T>
  void assign(T& field, const T& value, void (SettingsViewModel::*changed)()) {
    assign_and_notify(*this, field, value, changed);
  }

  SettingsCallbacks* calls_;
  RecordListBase* pages_ = nullptr;
  RecordListBase* entries_ = nullptr;
  QString current_page_id_ = QStringLiteral("general");
  QString current_page_title_ = QStringLiteral("General");
  bool dark_mode_ = true;
  QColor accent_color_ = QColor(0x00, 0x67, 0xC0);
  bool animations_enabled_ = true;
  QString font_family_;
  qreal font_size_ = 14;
  QString status_text_;
  bool status_is_error_ = false;
  bool edge_to_edge_ = false;
  bool plugins_expanded_ = false;
  int color_scheme_ = 0;
  bool scheme_follows_dark_mode_ = false;
  bool hotkey_recording_ = false;
  int language_index_ = 0;
  qreal entries_scroll_offset_ = 0;
  QColor window_background_color_;
  QColor window_border_color_;
};

}  // namespace vemra::ui
