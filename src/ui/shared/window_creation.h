// Between the toolkit and every window: the rendering back end by name, the application icon on
// every window, and the 120 ms foreground check timer.
//
// Use at start-up: `create_backend_for_renderer(config.renderer)` (needs the QGuiApplication),
// before any window is made.
#pragma once

#include <QVariantMap>

#include <functional>
#include <string_view>

#include "core/config/config.h"
#include "utils/result.h"

class QImage;
class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace vemra::ui {

inline constexpr int kForegroundCheckMs = 120;

// Selects the toolkit's back end for the name ("software", "qt-quick", "qt-quick-opengl",
// "skia", "skia-opengl"; "" is the toolkit's default) and starts drawing the window icon.
Status create_backend_for_renderer(std::string_view renderer);
// Puts the application icon on every window, now and to come (once; waits for the drawing).
void install_application_icon();

// The 700 x 700 application icon; null when it cannot be made.
QImage application_icon_image();
void set_window_icon(QWindow& window);

// Builds the window that the QML file at `url` declares as its root, giving its required `inputs`;
// `before_bindings` sees the window before any of its bindings is first evaluated. The caller owns
// the window (it is not the engine's). `what` names it in errors ("the launcher window").
Result<QQuickWindow*> build_qml_window(QQmlEngine& engine, const char* url, const QVariantMap& inputs,
                                       std::string_view what,
                                       const std::function<void(QQuickWindow&)>& before_bindings = {});

// A close request of the window system (the window manager's close, Alt+F4) runs `request`
// instead of the toolkit's answer, which destroys the native window: without a compositor a
// window made again that way is mapped but never drawn. The application's own quit still
// closes the window.
void answer_close_requests(QWindow& window, std::function<void()> request);

// On the event loop's thread arms a 120 ms timer running `check`; elsewhere drops it.
bool schedule_delayed_ui_task(std::function<void()> check);

}  // namespace vemra::ui
