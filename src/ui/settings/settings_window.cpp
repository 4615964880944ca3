#include "ui/settings/settings_window.h"

#include <QColor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariant>

#include "platform/compositing.h"
#include "ui/settings/settings_window_bridge.h"

namespace vemra::ui {
namespace {

constexpr const char* kSettingsQml = "qrc:/qt/qml/Vemra/Launcher/SettingsWindow.qml";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Conversions at the QML boundary, picked by the property's C++ type.
void read_into(const QVariant& v, bool& out) { out = v.toBool(); }
void read_into(const QVariant& v, float& out) { out = static_cast<float>(v.toDouble()); }
void read_into(const QVariant& v, std::string& out) { out = v.toString().toStdString(); }
void read_into(const QVariant& v, Color& out) {
  const QColor c = v.value<QColor>();
  out = Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
              static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}
template <class T>
T from_qml(const QVariant& v) {
  T out{};
  read_into(v, out);
  return out;
}

QVariant to_qml(bool v) { return v; }
QVariant to_qml(float v) { return static_cast<double>(v); }
QVariant to_qml(const std::string& v) { return q(v); }
QVariant to_qml(Color v) { return QColor(v.r, v.g, v.b, v.a); }

DragData drag_data(bool has_text, const QString& text) {
  DragData data;
  if (has_text) data.text = text.toStdString();
  return data;
}

}  // namespace

// ---- bridge

void SettingsBridge::page_selected(const QString& id) {
  if (window_) window_->invoke_page_selected(id.toStdString());
}
void SettingsBridge::browse_folder(const QString& key) {
  if (window_) window_->invoke_browse_folder(key.toStdString());
}
void SettingsBridge::close_requested() {
  if (window_) window_->invoke_close_requested();
}
bool SettingsBridge::can_drop_priority(bool has_text, const QString& text, const QString& key) {
  return window_ && window_->invoke_can_drop_priority(drag_data(has_text, text), key.toStdString());
}
void SettingsBridge::priority_dropped(bool has_text, const QString& text, const QString& key, bool after) {
  if (window_) window_->invoke_priority_dropped(drag_data(has_text, text), key.toStdString(), after);
}
void SettingsBridge::setting_changed(const QString& key, const QString& value) {
  if (window_) window_->invoke_setting_changed(key.toStdString(), value.toStdString());
}
void SettingsBridge::shortcut_deleted(int index) {
  if (window_) window_->invoke_shortcut_deleted(index);
}
void SettingsBridge::shortcut_saved(int index, const QStringList& fields) {
  if (!window_) return;
  std::string f[9];
  for (int i = 0; i < 9 && i < fields.size(); ++i) f[i] = fields[i].toStdString();
  window_->invoke_shortcut_saved(index, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
}

// ---- window

SettingsWindow::SettingsWindow() = default;

SettingsWindow::~SettingsWindow() {
  if (bridge_) bridge_->detach();
  delete window_;
  window_ = nullptr;
  engine_.reset();
}

QObject* SettingsWindow::root() const { return window_; }

QVariant SettingsWindow::read(const char* name) const { return window_->property(name); }

void SettingsWindow::write(const char* name, const QVariant& value) {
  if (window_->property(name) == value) return;
  window_->setProperty(name, value);
}

#define VEMRA_DEFINE_WRITTEN(type, name)                                                  \
  type SettingsWindow::get_##name() const { return from_qml<type>(read(#name)); }         \
  void SettingsWindow::set_##name(type value) { write(#name, to_qml(value)); }
VEMRA_SETTINGS_WRITTEN_PROPERTIES(VEMRA_DEFINE_WRITTEN)
#undef VEMRA_DEFINE_WRITTEN

#define VEMRA_DEFINE_COMPUTED(type, name) \
  type SettingsWindow::get_##name() const { return from_qml<type>(read(#name)); }
VEMRA_SETTINGS_COMPUTED_PROPERTIES(VEMRA_DEFINE_COMPUTED)
#undef VEMRA_DEFINE_COMPUTED

#define VEMRA_DEFINE_MODEL(type, name)                                                \
  std::shared_ptr<type> SettingsWindow::get_##name() const { return name##_; }        \
  void SettingsWindow::set_##name(std::shared_ptr<type> model) {                      \
    if (model == name##_) return;                                                     \
    if (model) QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership); \
    /* The old model stays alive until the window no longer points at it. */          \
    std::shared_ptr<type> old = std::move(name##_);                                   \
    name##_ = std::move(model);                                                       \
    window_->setProperty(#name, QVariant::fromValue<QObject*>(name##_.get()));        \
  }
VEMRA_SETTINGS_MODEL_PROPERTIES(VEMRA_DEFINE_MODEL)
#undef VEMRA_DEFINE_MODEL

ColorScheme SettingsWindow::get_color_scheme() const {
  switch (read("color_scheme").toInt()) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return ColorScheme::unknown;
  }
}

void SettingsWindow::set_color_scheme(ColorScheme scheme) { write("color_scheme", static_cast<int>(scheme)); }

void SettingsWindow::follow_dark_mode() { write("scheme_follows_dark_mode", true); }

bool SettingsWindow::select_language(const std::string& name) {
  QVariant result;
  QMetaObject::invokeMethod(window_, "select_language", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, q(name)));
  return result.toBool();
}

std::string SettingsWindow::get_language() const {
  switch (read("language_index").toInt()) {
    case 1: return "en";
    case 2: return "zh-CN";
    default: return "";
  }
}

void SettingsWindow::scroll_entries_to_top() { QMetaObject::invokeMethod(window_, "scroll_entries_to_top"); }

float SettingsWindow::get_entries_scroll_offset() const {
  return static_cast<float>(read("entries_scroll_offset").toDouble());
}

Result<SettingsWindowHandle> new_settings_window() {
  if (!QGuiApplication::instance())
    return Error("create the settings window: the application object does not exist yet");
  SettingsWindowHandle handle(new SettingsWindow());
  SettingsWindow& w = *handle;
  // The inset panel has rounded corners over a see-through window.
  QQuickWindow::setDefaultAlphaBuffer(true);
  w.engine_ = std::make_unique<QQmlEngine>();
  w.bridge_ = std::make_unique<SettingsBridge>(&w);

  QQmlComponent component(w.engine_.get(), QUrl(QString::fromLatin1(kSettingsQml)));
  if (component.isError())
    return Error("load the settings window's definition: " + component.errorString().toStdString());
  QObject* object = component.createWithInitialProperties(
      {{QStringLiteral("bridge"), QVariant::fromValue<QObject*>(w.bridge_.get())}});
  if (!object) return Error("build the settings window: " + component.errorString().toStdString());
  w.window_ = qobject_cast<QQuickWindow*>(object);
  if (!w.window_) {
    delete object;
    return Error("build the settings window: its root is not a window");
  }
  QQmlEngine::setObjectOwnership(w.window_, QQmlEngine::CppOwnership);
  w.window_->create();
  if (!w.window_->handle()) return Error("create the settings window's native window");
  return handle;
}

Status present_settings_window(const SettingsWindowHandle& window) {
  QQuickWindow* qw = window->window();
  // Without a compositor the see-through corners would show black: draw the window opaque.
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    window->set_edge_to_edge(!platform::desktop_composites_windows());
  if (!qw->handle()) qw->create();
  if (!qw->handle()) return Error("show the settings window: no native window");
  qw->show();
  return ok_status();
}

Status hide_settings_window(const SettingsWindowHandle& window) {
  window->window()->hide();
  return ok_status();
}

}  // namespace vemra::ui
