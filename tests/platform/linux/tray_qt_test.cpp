#include "platform/linux/tray_qt_p.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/linux/linux_platform.h"
#include "desktop_session.h"

namespace vemra::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

using testing_desktop::pump_until;
using testing_desktop::session;

QApplication& app() { return testing_desktop::app_on_session<QApplication>(); }

std::optional<PlatformEvent> next_event(PlatformEventReceiver& rx, std::chrono::milliseconds timeout = 5s) {
  std::optional<PlatformEvent> got;
  pump_until([&] {
    auto r = rx.try_recv();
    if (r) got = *r.item;
    return got.has_value();
  }, timeout);
  return got;
}

// Opens the tray menu with a right click on the icon and answers it.
QMenu* open_menu() {
  session().run({"xdotool", "mousemove", "12", "12", "click", "3"});
  QMenu* menu = nullptr;
  pump_until([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
  return menu;
}

bool has_action(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return true;
  return false;
}

// Opens the menu until it shows the entry: the tray thread takes new labels when it next looks at
// its channel, and a menu opened before that still shows the old ones.
QMenu* open_menu_showing(const QString& text) {
  QMenu* shown = nullptr;
  pump_until([&] {
    QMenu* menu = open_menu();
    if (menu == nullptr) return false;
    if (has_action(menu, text)) {
      shown = menu;
      return true;
    }
    menu->close();
    pump_until([] { return QApplication::activePopupWidget() == nullptr; });
    return false;
  }, 30s);
  return shown;
}

// Whether a tray host owns the system tray selection of screen 0.
bool tray_selection_owned() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (atom != nullptr) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      owned = owner != nullptr && owner->owner != XCB_NONE;
      std::free(owner);
      std::free(atom);
    }
  }
  xcb_disconnect(c);
  return owned;
}

// A tray host in the top left corner (the first icon sits at about (12, 12)), once it owns the
// tray selection; -1 when it does not come up.
pid_t start_tray_host() {
  const pid_t trayer = session().spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                                        "--width", "120", "--heighttype", "pixel", "--height", "24",
                                        "--SetDockType", "true", "--expand", "false"});
  return pump_until(tray_selection_owned, 20s) ? trayer : -1;
}

void click_action(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() != text) continue;
    const QPoint p = menu->mapToGlobal(menu->actionGeometry(action).center());
    session().run({"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"});
    return;
  }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
}

TEST(TrayQt, WithoutATrayHostTheThreadEndsQuietly) {
  app();
  auto threads = std::move(PlatformThreads::create()).value();
  LinuxPlatform platform;
  testing::internal::CaptureStderr();
  auto channels = platform.spawn_tray_thread({"Settings", "Exit"}, *threads);
  EXPECT_TRUE(pump_until([&] { return channels.events.try_recv().status == RecvStatus::Disconnected; }));
  threads->stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TrayQt, IconClicksAndMenuEntriesSendTheirEvents) {
  app();
  const pid_t trayer = start_tray_host();
  ASSERT_GT(trayer, 0);

  auto threads = std::move(PlatformThreads::create()).value();
  LinuxPlatform platform;
  auto channels = platform.spawn_tray_thread({"Settings", "Exit"}, *threads);

  // Left clicks until the icon has been embedded.
  std::optional<PlatformEvent> first;
  for (int i = 0; i < 20 && !first; ++i) {
    session().run({"xdotool", "mousemove", "12", "12", "click", "1"});
    first = next_event(channels.events, 500ms);
  }
  ASSERT_EQ(first, PlatformEvent::Toggle);

  QMenu* menu = open_menu();
  ASSERT_NE(menu, nullptr);
  click_action(menu, QStringLiteral("Settings"));
  EXPECT_EQ(next_event(channels.events), PlatformEvent::OpenSettings);

  // New labels show from the next opening of the menu.
  ASSERT_TRUE(channels.tray_label_sender.send({"Einstellungen", "Beenden"}));
  menu = open_menu_showing(QStringLiteral("Beenden"));
  ASSERT_NE(menu, nullptr);
  click_action(menu, QStringLiteral("Beenden"));
  EXPECT_EQ(next_event(channels.events), PlatformEvent::Exit);
  // After "Exit" the thread ends by itself (its sender goes with it), so the stop finds it finished.
  ASSERT_TRUE(pump_until([&] { return channels.events.try_recv().status == RecvStatus::Disconnected; }, 20s));
  // The icon's widgets go after it, on the event loop: gone before the application's exit.
  ASSERT_TRUE(pump_until([] { return QApplication::topLevelWidgets().isEmpty(); }, 20s));
  const auto before = std::chrono::steady_clock::now();
  threads->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  session().stop(trayer);
}

// The widget that draws the tray icon inside the tray host.
QWidget* tray_icon_widget() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (QByteArray(w->metaObject()->className()) == "QSystemTrayIconSys") return w;
  }
  return nullptr;
}

QColor centre_colour(QWidget* w) {
  const QImage shot = w->grab().toImage();
  return shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

TEST(TrayQt, AnApplicationIconSetAfterTheTrayIconReplacesTheStandIn) {
  app();
  QGuiApplication::setWindowIcon(QIcon());
  const pid_t trayer = start_tray_host();
  ASSERT_GT(trayer, 0);
  auto threads = std::move(PlatformThreads::create()).value();
  LinuxPlatform platform;
  auto channels = platform.spawn_tray_thread({"Settings", "Exit"}, *threads);
  QWidget* shown = nullptr;
  ASSERT_TRUE(pump_until([&] { return (shown = tray_icon_widget()) != nullptr && shown->isVisible(); }, 20s));
  // No application icon yet: the blue stand-in.
  EXPECT_TRUE(pump_until([&] { return centre_colour(shown) == QColor(0x00, 0x78, 0xD4); }));

  QPixmap red(64, 64);
  red.fill(Qt::red);
  QGuiApplication::setWindowIcon(QIcon(red));
  EXPECT_TRUE(pump_until([&] { return centre_colour(tray_icon_widget()) == QColor(Qt::red); }));
  threads->stop();
  // The icon goes on the event loop.
  EXPECT_TRUE(pump_until([] { return tray_icon_widget() == nullptr || !tray_icon_widget()->isVisible(); }));
  session().stop(trayer);
  QGuiApplication::setWindowIcon(QIcon());
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
