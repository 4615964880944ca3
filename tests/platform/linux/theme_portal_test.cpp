#include "platform/linux/theme_portal_p.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>
#include <thread>

#include "platform/linux/linux_platform.h"
#include "support/wait.h"
#include "support/x11_session.h"

namespace vemra::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

// One private bus for the whole program: the session bus connection is made once per process.
test::X11Session& session() {
  static test::X11Session s(test::X11SessionOptions{.private_dbus = true});
  return s;
}

QCoreApplication& app() {
  session();
  static int argc = 1;
  static char name[] = "theme_portal_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

class ThemePortal : public testing::Test {
 protected:
  void SetUp() override { app(); }
  void TearDown() override {
    if (portal_ > 0) session().stop(portal_);
    // The name is free again before the next test starts its own portal.
    EXPECT_TRUE(test::wait_until([] { return !read_portal_color_scheme(); }));
  }

  void start_portal(std::vector<std::string> args) {
    args.insert(args.begin(), VEMRA_FAKE_PORTAL);
    portal_ = session().spawn(args);
    ASSERT_TRUE(test::wait_until([] { return read_portal_color_scheme().has_value(); })) << "the portal did not start";
  }

  static void set_value(const char* key, const char* text) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.vemra.FakePortal"), QStringLiteral("Set"));
    call << QString::fromLatin1(key) << QString::fromLatin1(text);
    ASSERT_EQ(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
  }

  pid_t portal_ = -1;
};

TEST_F(ThemePortal, NoPortalMeansLightAndTheDefaultAccent) {
  LinuxPlatform platform;
  EXPECT_FALSE(platform.system_uses_dark_theme());
  EXPECT_EQ(platform.system_accent_color(), 0x0078D4u);
}

TEST_F(ThemePortal, DarkSchemeAndAccentAreRead) {
  start_portal({"--color-scheme", "1", "--accent", "1,0.5,0"});
  LinuxPlatform platform;
  EXPECT_TRUE(platform.system_uses_dark_theme());
  EXPECT_EQ(platform.system_accent_color(), 0xFF8000u);
}

TEST_F(ThemePortal, LightSchemeAndUnsetAccent) {
  start_portal({"--color-scheme", "2", "--accent", "-1,-1,-1"});
  EXPECT_EQ(read_portal_color_scheme(), 2u);
  EXPECT_FALSE(portal_uses_dark_theme());
  EXPECT_EQ(portal_accent_color(), 0x0078D4u);
}

TEST_F(ThemePortal, PortalWithoutReadOneIsAskedWithRead) {
  start_portal({"--no-read-one", "--color-scheme", "1"});
  EXPECT_TRUE(portal_uses_dark_theme());
  EXPECT_EQ(portal_accent_color(), 0x0078D4u);  // offered no accent
}

TEST_F(ThemePortal, WatcherSendsThemeChangedForEachChange) {
  start_portal({"--color-scheme", "0"});
  auto threads = std::move(PlatformThreads::create()).value();
  auto [tx, rx] = make_channel<PlatformEvent>();
  threads->spawn("vemra-theme", [tx, stop = threads->stop_share()] { run_theme_watcher(tx, stop); });
  tx.reset();
  // The watcher subscribes asynchronously: change until a notice arrives.
  bool seen = false;
  for (int i = 0; i < 40 && !seen; ++i) {
    // The bus delivers signals only once the main event loop has run, as it does in the app.
    QCoreApplication::processEvents();
    set_value("color-scheme", i % 2 ? "0" : "1");
    auto r = rx.recv_timeout(500ms);
    seen = r && *r.item == PlatformEvent::ThemeChanged;
  }
  ASSERT_TRUE(seen);
  while (rx.recv_timeout(300ms)) {
  }
  set_value("accent-color", "0.2,0.4,0.6");
  auto r = rx.recv_timeout(10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r.item, PlatformEvent::ThemeChanged);
  EXPECT_EQ(portal_accent_color(), 0x336699u);
  threads->stop();  // the stop event ends the watcher's loop
  EXPECT_EQ(rx.recv_timeout(5s).status, RecvStatus::Disconnected);
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
