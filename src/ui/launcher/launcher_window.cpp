#include "ui/launcher/launcher_window.h"

#include <QColor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QVariant>

#include <algorithm>

#include "platform/compositing.h"
#include "ui/launcher/focus_loss_filter.h"
#include "ui/launcher/launcher_bridge.h"
#include "ui/shared/launcher_images.h"

namespace vemra::ui {
namespace {

constexpr const char* kLauncherQml = "qrc:/qt/qml/Vemra/Launcher/LauncherWindow.qml";

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }
Color from_qcolor(const QColor& c) {
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

template <class T>
T from_variant(const QVariant& v);
template <>
bool from_variant<bool>(const QVariant& v) { return v.toBool(); }
template <>
int from_variant<int>(const QVariant& v) { return v.toInt(); }
template <>
float from_variant<float>(const QVariant& v) { return static_cast<float>(v.toDouble()); }
template <>
std::string from_variant<std::string>(const QVariant& v) { return v.toString().toStdString(); }
template <>
Color from_variant<Color>(const QVariant& v) { return from_qcolor(v.value<QColor>()); }

QVariant to_variant(bool v) { return v; }
QVariant to_variant(int v) { return v; }
QVariant to_variant(float v) { return static_cast<double>(v); }
QVariant to_variant(const std::string& v) { return q(v); }
QVariant to_variant(Color v) { return to_qcolor(v); }

}  // namespace

// ---- bridge: QML raises the callbacks through it

void LauncherBridge::search_text_edited(const QString& text) {
  if (window_) window_->invoke_search_text_edited(text.toStdString());
}
QString LauncherBridge::rewrite_search_text(const QString& text) {
  return window_ ? q(window_->invoke_rewrite_search_text(text.toStdString())) : QString();
}
void LauncherBridge::result_chosen(int row) {
  if (window_) window_->invoke_result_chosen(row);
}
void LauncherBridge::selected_index_changed(int row) {
  if (window_) window_->invoke_selected_index_changed(row);
}
void LauncherBridge::visible_rows_changed(int first, int end) {
  if (window_) window_->invoke_visible_rows_changed(first, end);
}
void LauncherBridge::context_menu_requested(int row, bool from_keyboard) {
  if (window_) window_->invoke_context_menu_requested(row, from_keyboard);
}
void LauncherBridge::context_menu_entry_chosen() {
  if (window_) window_->invoke_context_menu_entry_chosen();
}
void LauncherBridge::launch_requested(const QString& action) {
  if (window_) window_->invoke_launch_requested(action.toStdString());
}
void LauncherBridge::category_filter_chosen(const QString& category) {
  if (window_) window_->invoke_category_filter_chosen(category.toStdString());
}
void LauncherBridge::compact_expand_requested() {
  if (window_) window_->invoke_compact_expand_requested();
}
void LauncherBridge::escape_detail() {
  if (window_) window_->invoke_escape_detail();
}
void LauncherBridge::exit_session() {
  if (window_) window_->invoke_exit_session();
}
void LauncherBridge::hide_requested() {
  if (window_) window_->invoke_hide_requested();
}
void LauncherBridge::submit_session_query() {
  if (window_) window_->invoke_submit_session_query();
}
void LauncherBridge::empty_state_clicked() {
  if (window_) window_->invoke_empty_state_clicked();
}
void LauncherBridge::detail_link_clicked(const QString& url) {
  if (window_) window_->invoke_detail_link_clicked(url.toStdString());
}
void LauncherBridge::detail_action_clicked(int action) {
  if (window_) window_->invoke_detail_action_clicked(action);
}
void LauncherBridge::session_chip_clicked() {
  if (window_) window_->invoke_session_chip_clicked();
}
void LauncherBridge::settings_requested() {
  if (window_) window_->invoke_settings_requested();
}

// ---- window

LauncherWindow::LauncherWindow() = default;

LauncherWindow::~LauncherWindow() {
  if (bridge_) bridge_->detach();
  delete window_;
  window_ = nullptr;
  engine_.reset();
}

QObject* LauncherWindow::root() const { return window_; }

QVariant LauncherWindow::read(const char* name) const { return window_->property(name); }

void LauncherWindow::write(const char* name, const QVariant& value) {
  // An equal value notifies nobody.
  if (window_->property(name) == value) return;
  window_->setProperty(name, value);
}

QVariant LauncherWindow::call(const char* function, const QVariant& argument) const {
  QVariant result;
  QMetaObject::invokeMethod(window_, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument));
  return result;
}

QVariant LauncherWindow::call(const char* function) const {
  QVariant result;
  QMetaObject::invokeMethod(window_, function, Q_RETURN_ARG(QVariant, result));
  return result;
}

#define VEMRA_DEFINE_WRITTEN(type, name)                                                      \
  type LauncherWindow::get_##name() const { return from_variant<type>(read(#name)); }         \
  void LauncherWindow::set_##name(type value) { write(#name, to_variant(value)); }
VEMRA_LAUNCHER_WRITTEN_PROPERTIES(VEMRA_DEFINE_WRITTEN)
#undef VEMRA_DEFINE_WRITTEN

#define VEMRA_DEFINE_COMPUTED(type, name) \
  type LauncherWindow::get_##name() const { return from_variant<type>(read(#name)); }
VEMRA_LAUNCHER_COMPUTED_PROPERTIES(VEMRA_DEFINE_COMPUTED)
#undef VEMRA_DEFINE_COMPUTED

#define VEMRA_DEFINE_IMAGE(name)                                                     \
  LauncherImage LauncherWindow::get_##name() const { return name##_; }               \
  void LauncherWindow::set_##name(LauncherImage image) {                             \
    if (image == name##_) return;                                                    \
    name##_ = std::move(image);                                                      \
    write(#name, LauncherImageRegistry::instance().url_for(name##_));                \
  }
VEMRA_LAUNCHER_IMAGE_PROPERTIES(VEMRA_DEFINE_IMAGE)
#undef VEMRA_DEFINE_IMAGE

#define VEMRA_DEFINE_MODEL(type, name)                                                          \
  std::shared_ptr<type> LauncherWindow::get_##name() const { return name##_; }                  \
  void LauncherWindow::set_##name(std::shared_ptr<type> model) {                                \
    if (model == name##_) return;                                                               \
    if (model) QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);           \
    /* The old model stays alive until the window no longer points at it. */                    \
    std::shared_ptr<type> old = std::move(name##_);                                             \
    name##_ = std::move(model);                                                                 \
    window_->setProperty(#name, QVariant::fromValue<QObject*>(name##_.get()));                  \
  }
VEMRA_LAUNCHER_MODEL_PROPERTIES(VEMRA_DEFINE_MODEL)
#undef VEMRA_DEFINE_MODEL

void LauncherWindow::set_window_height(float value) {
  if (get_window_height() == value) return;
  call("write_window_height", static_cast<double>(value));
}

std::string LauncherWindow::get_search_text() const {
  auto* input = window_->findChild<QObject*>("search_input");
  return input ? input->property("text").toString().toStdString() : std::string();
}

void LauncherWindow::set_search_text(const std::string& text) {
  if (auto* input = window_->findChild<QObject*>("search_input")) input->setProperty("text", q(text));
}

bool LauncherWindow::select_language(const std::string& name) {
  return call("select_language", q(name)).toBool();
}

std::string LauncherWindow::get_language() const {
  switch (read("language_index").toInt()) {
    case 1: return "en";
    case 2: return "zh-CN";
    default: return "";
  }
}

void LauncherWindow::select_next_result() { call("select_next_result"); }
void LauncherWindow::select_previous_result() { call("select_previous_result"); }
void LauncherWindow::scroll_selected_result_into_view() { call("scroll_selected_result_into_view"); }

void LauncherWindow::set_focus_loss_callback(std::function<void()> callback) {
  focus_filter_ = install_focus_loss_filter(window_, std::move(callback));
}

Result<LauncherWindowHandle> new_launcher_window() {
  if (!QGuiApplication::instance())
    return Error("create the launcher window: the application object does not exist yet");
  LauncherWindowHandle handle(new LauncherWindow());
  LauncherWindow& w = *handle;
  // The floating panel has rounded corners over a see-through window.
  QQuickWindow::setDefaultAlphaBuffer(true);
  w.engine_ = std::make_unique<QQmlEngine>();
  w.engine_->addImageProvider(QString::fromLatin1(kLauncherImageProvider), new LauncherImageProvider());
  w.bridge_ = std::make_unique<LauncherBridge>(&w);

  QQmlComponent component(w.engine_.get(), QUrl(QString::fromLatin1(kLauncherQml)));
  if (component.isError())
    return Error("load the launcher window's definition: " + component.errorString().toStdString());
  QObject* object = component.createWithInitialProperties(
      {{QStringLiteral("bridge"), QVariant::fromValue<QObject*>(w.bridge_.get())}});
  if (!object)
    return Error("build the launcher window: " + component.errorString().toStdString());
  w.window_ = qobject_cast<QQuickWindow*>(object);
  if (!w.window_) {
    delete object;
    return Error("build the launcher window: its root is not a window");
  }
  QQmlEngine::setObjectOwnership(w.window_, QQmlEngine::CppOwnership);
  w.window_->create();
  if (!w.window_->handle()) return Error("create the launcher's native window");
  return handle;
}

Status show_launcher_window(const LauncherWindowHandle& window) {
  QQuickWindow* qw = window->window();
  // Without a compositor the see-through corners would show black: draw the window opaque.
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    window->set_native_frame(!platform::desktop_composites_windows());
  if (!qw->handle()) qw->create();
  if (!qw->handle()) return Error("show the launcher window: no native window");
  qw->show();
  return ok_status();
}

Status hide_launcher_window(const LauncherWindowHandle& window) {
  QQuickWindow* qw = window->window();
  if (!qw->handle()) qw->create();
  if (!qw->handle()) return Error("hide the launcher window: no native window");
  qw->hide();
  return ok_status();
}

QQuickWindow* get_launcher_window_handle(const LauncherWindowHandle& window) { return window->window(); }

void focus_search_input(const LauncherWindowHandle& window) {
  QMetaObject::invokeMethod(window->window(), "focus_search_input");
}

void invoke_search_text_edited(const LauncherWindowHandle& window, const std::string& text) {
  window->invoke_search_text_edited(text);
}

void set_results_model(const LauncherWindowHandle& window, std::shared_ptr<ResultRowModel> model) {
  window->set_results_model(std::move(model));
}

void set_detail_blocks_model(const LauncherWindowHandle& window, std::shared_ptr<DetailBlockModel> model) {
  window->set_detail_blocks_model(std::move(model));
}

Color get_window_background_color(const LauncherWindowHandle& window) {
  return window->get_window_background_color();
}

Color get_window_border_color(const LauncherWindowHandle& window) { return window->get_window_border_color(); }

void resize_launcher_window(const LauncherWindowHandle& window, int width, int height) {
  QQuickWindow* qw = window->window();
  QSize limit(16777215, 16777215);
  if (QScreen* screen = qw->screen()) limit = screen->availableGeometry().size();
  const QSize minimum = qw->minimumSize();
  const int w = std::max(std::min(width, limit.width()), std::min(minimum.width(), limit.width()));
  const int h = std::max(std::min(height, limit.height()), std::min(minimum.height(), limit.height()));
  qw->resize(std::max(w, 1), std::max(h, 1));
}

}  // namespace vemra::ui
