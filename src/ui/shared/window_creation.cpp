#include "ui/shared/window_creation.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSvgRenderer>
#include <QWindow>

#include <mutex>
#include <string>
#include <thread>

#include "platform/application_icon.h"
#include "ui/shared/event_loop.h"
#include "utils/thread_name.h"

// The build's registration of the Vemra.Ui types (the view models, the layout, the list models),
// which both windows' QML imports; naming it beside build_qml_window links it into every program
// that makes a window.
void qml_register_types_Vemra_Ui();
namespace {
[[gnu::used]] void (*const kRegisterUiTypes)() = &qml_register_types_Vemra_Ui;
}  // namespace

namespace vemra::ui {
namespace {

constexpr int kAppIconSide = 700;

QImage render_application_icon() {
  const auto svg = platform::kApplicationIconSvg;
  QSvgRenderer renderer{QByteArray(svg.data(), static_cast<qsizetype>(svg.size()))};
  if (!renderer.isValid()) return {};
  // The raster engine's own format: the icon's pixmap takes it without a conversion.
  QImage image(kAppIconSide, kAppIconSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, kAppIconSide, kAppIconSide));
  return image;
}

// The application icon, drawn once on a thread of its own: a picture this size takes the
// raster engine a while, which the launcher's first frame need not wait for.
class ApplicationIcon {
 public:
  ~ApplicationIcon() {
    std::lock_guard lock(mutex_);
    if (drawing_.joinable()) drawing_.join();
  }

  void start_drawing() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    drawing_ = start_named_thread("vemra-icon", [this] { image_ = render_application_icon(); });
  }

  // Every window of the run gets the icon, the ones that exist and the ones to come; set once.
  void install() {
    std::lock_guard lock(mutex_);
    if (installed_ || !qGuiApp) return;
    if (!started_) {
      image_ = render_application_icon();
      started_ = true;
    }
    if (drawing_.joinable()) drawing_.join();
    installed_ = true;
    if (image_.isNull()) return;
    // Handed over to the icon: a kept copy would hold another 2 MB for the whole run.
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(std::move(image_))));
    image_ = QImage();
  }

 private:
  std::mutex mutex_;
  bool started_ = false;
  bool installed_ = false;
  QImage image_;  // written by the drawing thread, read after it is joined
  std::thread drawing_;
};

ApplicationIcon& application_icon() {
  static ApplicationIcon icon;
  return icon;
}

// Watches the application for its quit: the toolkit then closes every window, and a window that
// refused would keep the program running.
class QuitWatch final : public QObject {
 public:
  static bool quitting() {
    static QuitWatch* const watch = [] {
      auto* made = new QuitWatch();
      QCoreApplication::instance()->installEventFilter(made);
      return made;
    }();
    return watch->quitting_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) quitting_ = true;
    return false;
  }

 private:
  // Made with the first window on the event loop's thread; lives as long as the application.
  QuitWatch() : QObject(QCoreApplication::instance()) {}
  bool quitting_ = false;
};

class CloseRequestFilter final : public QObject {
 public:
  CloseRequestFilter(QWindow& window, std::function<void()> request) : QObject(&window), request_(std::move(request)) {
    (void)QuitWatch::quitting();
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close || QuitWatch::quitting()) return false;
    event->ignore();
    if (request_) request_();
    return true;
  }

 private:
  std::function<void()> request_;
};

}  // namespace

void answer_close_requests(QWindow& window, std::function<void()> request) {
  new CloseRequestFilter(window, std::move(request));
}

QImage application_icon_image() { return render_application_icon(); }

void set_window_icon(QWindow& window) {
  const QImage image = application_icon_image();
  if (image.isNull()) return;
  window.setIcon(QIcon(QPixmap::fromImage(image)));
}

Status create_backend_for_renderer(std::string_view renderer) {
  if (renderer == kRendererSoftware) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  } else if (renderer == kRendererGpu || renderer == kRendererSkia || renderer == kRendererSkiaOpenGl) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  } else if (renderer == kRendererDefault || renderer.empty()) {
    // The default draws in software: the launcher stays resident all day for a small window,
    // and a graphics context holds tens of megabytes and a driver's threads for as long as it
    // lives. The GPU names still select the graphics API.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  } else {
    return Error("renderer \"" + std::string(renderer) + "\" is not available");
  }
  application_icon().start_drawing();
  return {};
}

void install_application_icon() { application_icon().install(); }

bool schedule_delayed_ui_task(std::function<void()> check) {
  return start_single_shot(kForegroundCheckMs, std::move(check));
}

Result<QQuickWindow*> build_qml_window(QQmlEngine& engine, const char* url, const QVariantMap& inputs,
                                       std::string_view what,
                                       const std::function<void(QQuickWindow&)>& before_bindings) {
  const std::string name(what);
  QQmlComponent component(&engine, QUrl(QString::fromLatin1(url)));
  if (component.isError())
    return Error("load " + name + "'s definition: " + component.errorString().toStdString());
  QObject* object = component.beginCreate(engine.rootContext());
  if (!object) return Error("build " + name + ": " + component.errorString().toStdString());
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (!window) {
    delete object;
    return Error("build " + name + ": its root is not a window");
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  if (before_bindings) before_bindings(*window);
  component.setInitialProperties(window, inputs);
  component.completeCreate();
  if (component.isError()) {
    delete window;
    return Error("build " + name + ": " + component.errorString().toStdString());
  }
  return window;
}

}  // namespace vemra::ui
