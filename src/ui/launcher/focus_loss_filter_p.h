// Calls its callback whenever the watched window loses the keyboard focus. It only looks at
// events; every event still reaches the window.
#pragma once

#include <QObject>

#include <functional>

class QWindow;

namespace vemra::ui {

class FocusLossFilter final : public QObject {
  Q_OBJECT

 public:
  explicit FocusLossFilter(std::function<void()> callback, QObject* parent = nullptr)
      : QObject(parent), callback_(std::move(callback)) {}

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> callback_;
};

// Puts a filter with the callback on the window, replacing (and releasing) the one installed
// there before. Returns the filter, owned by the window.
FocusLossFilter* install_focus_loss_filter(QWindow* window, std::function<void()> callback);

}  // namespace vemra::ui
