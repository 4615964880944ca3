#include "platform/linux/tray_qt_p.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

namespace vemra::platform::linux_desktop {

namespace {

class TrayIconHost;

// Shared by the tray thread and the user-interface side; `host` is touched only on the
// user-interface thread.
struct TrayShared {
  std::atomic<bool> ended{false};  // "Exit" chosen, or the thread gave up
  // Whether the icon is made: decided once, by the creation (made) or by a thread that gives up
  // first (abandoned), so that an icon made just as the thread stops is still removed.
  enum : int { kUndecided, kMade, kAbandoned };
  std::atomic<int> creation{kUndecided};
  std::promise<bool> created;      // set once: whether the icon is shown
  TrayIconHost* host = nullptr;
};

QIcon tray_icon_image() {
  const QIcon app_icon = QGuiApplication::windowIcon();
  if (!app_icon.isNull()) return app_icon;
  QPixmap pixmap(64, 64);
  pixmap.fill(QColor(0x00, 0x78, 0xD4));
  return QIcon(pixmap);
}

// Calls back when the application icon changes (the event goes to every window): the icon may
// come after the tray icon, since it is drawn while start-up goes on.
class ApplicationIconWatch : public QObject {
 public:
  explicit ApplicationIconWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ApplicationWindowIconChange) changed_();
    return false;
  }

 private:
  std::function<void()> changed_;
};

class TrayIconHost {
 public:
  TrayIconHost(PlatformEventSender events, std::shared_ptr<TrayLabelsCell> cell, std::shared_ptr<TrayShared> shared)
      : events_(std::move(events)), cell_(std::move(cell)), shared_(std::move(shared)) {
    settings_ = menu_.addAction(QString());
    menu_.addSeparator();
    exit_ = menu_.addAction(QString());
    apply_labels();
    // Labels may change at any time; a menu shows the pair that is current when it opens.
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { apply_labels(); });
    // Opening the menu grabs the keyboard, so a window of ours that had the focus (the
    // launcher) loses it and hides; the window manager then gives the focus elsewhere, our
    // application counts as left, and the toolkit closes every open menu. A menu closed that
    // way, before the user did anything with it, opens again where it was, once.
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { chosen_ = false; });
    QObject::connect(&menu_, &QMenu::triggered, &menu_, [this] { chosen_ = true; });
    QObject::connect(&menu_, &QMenu::aboutToHide, &menu_, [this] {
      if (chosen_ || QGuiApplication::focusWindow() != nullptr || reopened_) return;
      reopened_ = true;
      const QPoint at = menu_.pos();
      QTimer::singleShot(0, &menu_, [this, at] { menu_.popup(at); });
    });
    QObject::connect(settings_, &QAction::triggered, &menu_, [this] { events_.send(PlatformEvent::OpenSettings); });
    QObject::connect(exit_, &QAction::triggered, &menu_, [this] {
      events_.send(PlatformEvent::Exit);
      icon_.hide();
      events_.reset();
      shared_->ended = true;
    });
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_, [this](QSystemTrayIcon::ActivationReason why) {
      if (why == QSystemTrayIcon::Context) reopened_ = false;
      if (why == QSystemTrayIcon::Trigger) events_.send(PlatformEvent::Toggle);
    });
    show_application_icon();
    icon_.setToolTip(QStringLiteral("vemra"));
    icon_.setContextMenu(&menu_);
    icon_.show();
  }

  QMenu& menu() { return menu_; }

 private:
  void show_application_icon() {
    const qint64 key = QGuiApplication::windowIcon().cacheKey();
    if (shown_icon_ && *shown_icon_ == key) return;
    shown_icon_ = key;
    icon_.setIcon(tray_icon_image());
  }

  void apply_labels() {
    const TrayLabels labels = cell_->get();
    settings_->setText(QString::fromStdString(labels.settings_label));
    exit_->setText(QString::fromStdString(labels.exit_label));
  }

  PlatformEventSender events_;
  std::shared_ptr<TrayLabelsCell> cell_;
  std::shared_ptr<TrayShared> shared_;
  QMenu menu_;
  bool chosen_ = false;    // an entry was chosen in the menu now open
  bool reopened_ = false;  // the menu of this right click was opened again already
  QAction* settings_ = nullptr;
  QAction* exit_ = nullptr;
  QSystemTrayIcon icon_;
  std::optional<qint64> shown_icon_;  // cache key of the application icon shown
  ApplicationIconWatch icon_watch_{[this] { show_application_icon(); }};
};

void remove_icon(const std::shared_ptr<TrayShared>& shared) {
  delete shared->host;
  shared->host = nullptr;
}

}  // namespace

void run_tray_thread(PlatformEventSender events, Receiver<TrayLabels> labels, std::shared_ptr<TrayLabelsCell> cell,
                     PlatformStopShare stop) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return;  // menus need the widgets application
  auto shared = std::make_shared<TrayShared>();
  std::future<bool> created = shared->created.get_future();
  const bool posted = QMetaObject::invokeMethod(
      app,
      [shared, stop, cell, events] {
        int undecided = TrayShared::kUndecided;
        if (!shared->creation.compare_exchange_strong(undecided, TrayShared::kMade)) return;  // abandoned
        if (shared->ended || stop->stopped() || !QSystemTrayIcon::isSystemTrayAvailable()) {
          shared->created.set_value(false);
          return;
        }
        shared->host = new TrayIconHost(events, cell, shared);
        // At the end of the event loop at the latest the icon goes, while the application
        // still stands.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [shared] { remove_icon(shared); });
        shared->created.set_value(true);
      },
      Qt::QueuedConnection);
  events.reset();  // the icon's own sender is the one that stays
  if (!posted) return;

  std::optional<bool> shown;
  while (true) {
    if (created.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
      shown = created.get();
      break;
    }
    if (stop->stopped() || stop->stop_event.wait_for(std::chrono::milliseconds(250))) break;
  }
  if (!shown) {
    int undecided = TrayShared::kUndecided;
    if (shared->creation.compare_exchange_strong(undecided, TrayShared::kAbandoned)) {
      shared->ended = true;  // never made
      return;
    }
    // The creation has begun on the event loop, which finishes it without waiting for us.
    shown = created.get();
  }
  if (!*shown) {
    shared->ended = true;
    return;
  }

  while (!stop->stopped() && !shared->ended) {
    while (auto next = labels.try_recv()) cell->set(std::move(*next.item));
    if (stop->stop_event.wait_for(std::chrono::milliseconds(250))) break;
  }
  QMetaObject::invokeMethod(app, [shared] { remove_icon(shared); }, Qt::QueuedConnection);
}

}  // namespace vemra::platform::linux_desktop
