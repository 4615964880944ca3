// Shared set-up of the launcher window tests: the offscreen application, a shown window, a
// fixture model and helpers to find items and wait for the window's change handlers.
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <string>
#include <vector>

#include "ui/launcher/launcher_window.h"

namespace vemra::test {

// Creates the QGuiApplication once (offscreen, software renderer). From the first call on, a
// test fails at its end on any QML warning or error printed while it ran.
void ensure_offscreen_app();

// A new window with every callback registered as a logger, shown and focused.
ui::LauncherWindowHandle make_shown_window(std::vector<std::string>* log = nullptr);

// Rows with sections, a pinned best match, a badge, a favourite and markup in a title.
std::vector<ui::ResultRowData> fixture_rows();
// Puts the fixture into the window: rows, row 1 selected, query "fi", results ready.
void apply_fixture(const ui::LauncherWindowHandle& window, bool dark);

// Runs the event loop a few turns, so pending change handlers and repaints settle.
void settle();
// Waits (generously) until the predicate holds.
template <class F>
bool wait_for(F predicate, int timeout_ms = 30000);
// Lets every job queued so far on the background and network queues finish, and every answer
// or timer they leave for the event loop run, a few hand-offs deep: whatever they would do is
// done when it returns, so a check that something did NOT happen needs no waiting time. False
// when a queue stayed busy past the deadline (a job the test holds).
bool drain_jobs();

QQuickItem* find_item(const ui::LauncherWindowHandle& window, const char* object_name);
std::vector<QQuickItem*> find_items(const ui::LauncherWindowHandle& window, const char* object_name);
// The same for any window, and below any item of it.
QQuickItem* find_item(QQuickWindow* window, const char* object_name);
std::vector<QQuickItem*> find_items(QQuickWindow* window, const char* object_name);
QQuickItem* find_item_below(QQuickItem* item, const char* object_name);
// Every item of the visual tree.
std::vector<QQuickItem*> all_items(const ui::LauncherWindowHandle& window);
// The item's rectangle in window coordinates.
QRectF window_rect(QQuickItem* item);
// A text item that shows less than its text: elided, or wider than its box where nothing wraps
// or elides it.
bool cut_short(const QQuickItem& text);

QImage grab(const ui::LauncherWindowHandle& window);
QImage grab(QQuickWindow* window);

}  // namespace vemra::test

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class F>
bool vemra::test::wait_for(F predicate, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
