// A stand-in for the desktop portal's Settings interface on a private session bus.
//   vemra_fake_portal [--color-scheme N] [--accent R,G,B] [--no-read-one]
// The test changes a value with org.vemra.FakePortal.Set(key, text), which also emits
// SettingChanged as the real portal does.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>
#include <map>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

QVariant parse_value(const QString& key, const QString& text) {
  if (key == QLatin1String("accent-color")) {
    const QStringList parts = text.split(QLatin1Char(','));
    QDBusArgument arg;
    arg.beginStructure();
    for (int i = 0; i < 3; ++i) arg << (i < parts.size() ? parts[i].toDouble() : -1.0);
    arg.endStructure();
    return QVariant::fromValue(arg);
  }
  return QVariant::fromValue(text.toUInt());
}

class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(bool read_one, QDBusConnection bus) : read_one_(read_one), bus_(bus) {}
  std::map<QString, QVariant> values;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    const QList<QVariant> args = m.arguments();
    if (m.interface() == QLatin1String("org.vemra.FakePortal") && m.member() == QLatin1String("Set") &&
        args.size() == 2) {
      const QString key = args[0].toString();
      values[key] = parse_value(key, args[1].toString());
      c.send(m.createReply());
      QDBusMessage signal = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
      signal << kAppearance << key << QVariant::fromValue(QDBusVariant(values[key]));
      bus_.send(signal);
      return true;
    }
    const bool is_read_one = m.member() == QLatin1String("ReadOne") && read_one_;
    const bool is_read = m.member() == QLatin1String("Read");
    if (m.interface() != kSettings || (!is_read_one && !is_read) || args.size() != 2) {
      c.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no")));
      return true;
    }
    const auto it = values.find(args[1].toString());
    if (args[0].toString() != kAppearance || it == values.end()) {
      c.send(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("none")));
      return true;
    }
    QVariant value = QVariant::fromValue(QDBusVariant(it->second));
    if (is_read) value = QVariant::fromValue(QDBusVariant(value));  // Read wraps twice
    c.send(m.createReply(value));
    return true;
  }

 private:
  bool read_one_;
  QDBusConnection bus_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "fake portal: no session bus\n");
    return 1;
  }
  const QStringList args = app.arguments();
  FakePortal portal(!args.contains(QStringLiteral("--no-read-one")), bus);
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--color-scheme")) portal.values[QStringLiteral("color-scheme")] = parse_value(QStringLiteral("color-scheme"), args[i + 1]);
    if (args[i] == QLatin1String("--accent")) portal.values[QStringLiteral("accent-color")] = parse_value(QStringLiteral("accent-color"), args[i + 1]);
  }
  if (!bus.registerVirtualObject(kPath, &portal) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "fake portal: could not register\n");
    return 1;
  }
  return app.exec();
}
