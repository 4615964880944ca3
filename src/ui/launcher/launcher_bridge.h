// What the QML root calls to raise the window's callbacks.
#pragma once

#include <QObject>
#include <QString>

namespace vemra::ui {

class LauncherWindow;

class LauncherBridge final : public QObject {
  Q_OBJECT

 public:
  explicit LauncherBridge(LauncherWindow* window) : window_(window) {}
  // The window is going: later calls from QML do nothing.
  void detach() { window_ = nullptr; }

  Q_INVOKABLE void search_text_edited(const QString& text);
  Q_INVOKABLE QString rewrite_search_text(const QString& text);
  Q_INVOKABLE void result_chosen(int row);
  Q_INVOKABLE void selected_index_changed(int row);
  Q_INVOKABLE void visible_rows_changed(int first, int end);
  Q_INVOKABLE void context_menu_requested(int row, bool from_keyboard);
  Q_INVOKABLE void context_menu_entry_chosen();
  Q_INVOKABLE void launch_requested(const QString& action);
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

 private:
  LauncherWindow* window_;
};

}  // namespace vemra::ui
