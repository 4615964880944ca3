#include "platform/linux/theme_portal_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/theme.h"

namespace vemra::platform::linux_desktop {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
// Theme reads run on the user-interface thread: a portal that does not answer must not
// hold it long.
constexpr int kCallTimeoutMs = 2000;

QVariant unwrap(QVariant value) {
  // The older Read method wraps the value in a second variant.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

std::optional<QVariant> read_setting(const QString& key) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  for (const char* method : {"ReadOne", "Read"}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QString::fromLatin1(method));
    call << kAppearance << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      return unwrap(reply.arguments().constFirst());
    }
    // Only a portal that predates ReadOne is asked again; no portal, no second call.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> read_portal_color_scheme() {
  const auto value = read_setting(QStringLiteral("color-scheme"));
  if (!value) return std::nullopt;
  bool ok = false;
  const uint scheme = value->toUInt(&ok);
  if (!ok) return std::nullopt;
  return scheme;
}

bool portal_uses_dark_theme() { return color_scheme_is_dark(read_portal_color_scheme()); }

std::uint32_t portal_accent_color() {
  const auto value = read_setting(QStringLiteral("accent-color"));
  if (!value || value->userType() != qMetaTypeId<QDBusArgument>()) return kDefaultAccentColor;
  const QDBusArgument arg = qvariant_cast<QDBusArgument>(*value);
  if (arg.currentSignature() != QLatin1String("(ddd)")) return kDefaultAccentColor;
  double r = -1, g = -1, b = -1;
  arg.beginStructure();
  arg >> r >> g >> b;
  arg.endStructure();
  return accent_color_from_rgb(r, g, b);
}

void run_theme_watcher(PlatformEventSender events, PlatformStopShare stop) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QEventLoop loop;
  // A bus signal can only reach a slot; an idle single-shot timer's start() is one, and its
  // timeout sends the event on this thread.
  QTimer notify;
  notify.setSingleShot(true);
  notify.setInterval(0);
  QObject::connect(&notify, &QTimer::timeout, &loop, [&] {
    if (!events.send(PlatformEvent::ThemeChanged)) loop.quit();
  });
  if (!bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                   QStringList{kAppearance}, QString(), &notify, SLOT(start()))) {
    return;
  }
  QSocketNotifier stop_notifier(stop->stop_event.native_handle(), QSocketNotifier::Read);
  QObject::connect(&stop_notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  QTimer stop_poll;  // the flag is also checked, as every platform thread does
  QObject::connect(&stop_poll, &QTimer::timeout, &loop, [&] {
    if (stop->stopped()) loop.quit();
  });
  stop_poll.start(250);
  if (!stop->stopped()) loop.exec();
  bus.disconnect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                 QStringList{kAppearance}, QString(), &notify, SLOT(start()));
}

}  // namespace vemra::platform::linux_desktop
