#include "platform/linux/window_qt_p.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <iostream>
#include <memory>

#include "platform/linux/window_x11.h"
#include "platform/window_placement.h"

namespace vemra::platform::linux_desktop {

namespace {

QWindow* qwindow(UiWindow window) { return static_cast<QWindow*>(window.toolkit_window); }

const char* const kFocusWatcherName = "vemra-focus-loss-watcher";

// Polls _NET_ACTIVE_WINDOW from the event loop so that a slow window manager never blocks it.
void confirm_active_later(QPointer<QWindow> window, int attempts_left) {
  if (!window) return;
  const auto id = static_cast<std::uint64_t>(window->winId());
  if (wait_for_active_window(id, std::chrono::milliseconds(0))) return;
  if (attempts_left <= 0) {
    std::cerr << "could not bring launcher window to foreground" << std::endl;
    return;
  }
  QTimer::singleShot(25, window, [window, attempts_left] { confirm_active_later(window, attempts_left - 1); });
}

}  // namespace

void center_window_on_monitor(UiWindow window, float logical_height) {
  QWindow* w = qwindow(window);
  if (!w) return;
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const double scale = w->devicePixelRatio();
  PixelRect work;
  if (screen) {
    const QRect area = screen->availableGeometry();
    work = {saturating_round(area.left() * scale), saturating_round(area.top() * scale),
            saturating_round((area.left() + area.width()) * scale),
            saturating_round((area.top() + area.height()) * scale)};
  }
  const std::int32_t width = saturating_round(w->width() * scale);
  const PixelPoint p = centered_position(work, width, logical_height, scale);
  w->setPosition(QPoint(saturating_round(p.x / scale), saturating_round(p.y / scale)));
}

void bring_window_to_front(UiWindow window) {
  QWindow* w = qwindow(window);
  if (!w) return;
  if (w->windowStates() & Qt::WindowMinimized) w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
  w->show();
  w->raise();
  w->requestActivate();
  // About one second for the window manager to answer. The first look waits a turn: the map
  // request has not even left for the server yet, and the show must not wait on a round trip.
  QTimer::singleShot(25, w, [window = QPointer<QWindow>(w)] { confirm_active_later(window, 39); });
}

void set_window_event_callback(UiWindow window, WindowEventCallback callback) {
  QWindow* w = qwindow(window);
  if (!w || !callback) return;
  // The watcher is a child of the window: replacing it, or the window going, disconnects it.
  if (QObject* old = w->findChild<QObject*>(QString::fromLatin1(kFocusWatcherName), Qt::FindDirectChildrenOnly)) {
    delete old;
  }
  auto* watcher = new QObject(w);
  watcher->setObjectName(QString::fromLatin1(kFocusWatcherName));
  auto shared = std::make_shared<WindowEventCallback>(std::move(callback));
  QObject::connect(w, &QWindow::activeChanged, watcher, [w, shared] {
    if (!w->isActive()) (*shared)();
  });
}

void disable_window_transitions(UiWindow) {}

}  // namespace vemra::platform::linux_desktop
