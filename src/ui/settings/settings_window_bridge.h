// What the settings window's QML raises its callbacks through.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace vemra::ui {

class SettingsWindow;

class SettingsBridge final : public QObject {
  Q_OBJECT

 public:
  explicit SettingsBridge(SettingsWindow* window) : window_(window) {}
  // The window is going: later calls from QML do nothing, and a drop question answers false.
  void detach() { window_ = nullptr; }

  Q_INVOKABLE void page_selected(const QString& id);
  Q_INVOKABLE void browse_folder(const QString& key);
  Q_INVOKABLE void close_requested();
  Q_INVOKABLE bool can_drop_priority(bool has_text, const QString& text, const QString& key);
  Q_INVOKABLE void priority_dropped(bool has_text, const QString& text, const QString& key, bool after);
  Q_INVOKABLE void setting_changed(const QString& key, const QString& value);
  Q_INVOKABLE void shortcut_deleted(int index);
  // `fields`: the nine form texts in the order of the window's callback.
  Q_INVOKABLE void shortcut_saved(int index, const QStringList& fields);

 private:
  SettingsWindow* window_;
};

}  // namespace vemra::ui
