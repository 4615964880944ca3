#include "ui/launcher/focus_loss_filter_p.h"

#include <QEvent>
#include <QWindow>

namespace vemra::ui {

bool FocusLossFilter::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::FocusOut && callback_) callback_();
  return false;
}

FocusLossFilter* install_focus_loss_filter(QWindow* window, std::function<void()> callback) {
  if (!window) return nullptr;
  for (FocusLossFilter* old : window->findChildren<FocusLossFilter*>(Qt::FindDirectChildrenOnly)) {
    window->removeEventFilter(old);
    delete old;
  }
  auto* filter = new FocusLossFilter(std::move(callback), window);
  window->installEventFilter(filter);
  return filter;
}

}  // namespace vemra::ui
