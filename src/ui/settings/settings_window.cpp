#include "ui/settings/settings_window.h"

#include <QColor>
#include <QGuiApplication>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariant>

#include <array>

#include "platform/compositing.h"
#include "ui/settings/settings_view_model_p.h"
#include "ui/shared/hold_model_p.h"
#include "ui/shared/window_creation.h"

namespace vemra::ui {
namespace {

constexpr const char* kSettingsQml = "qrc:/qt/qml/Vemra/Settings/SettingsWindow.qml";
// The window's languages by index: source texts, English, Simplified Chinese.
constexpr std::array<const char*, 3> kLanguages = {"", "en", "zh-CN"};

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }
QColor to_q(Color c) { return QColor(c.r, c.g, c.b, c.a); }
Color from_q(const QColor& c) {
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

}  // namespace

SettingsWindow::SettingsWindow() = default;

SettingsWindow::~SettingsWindow() {
  if (view_) view_->detach();
  delete window_;
  window_ = nullptr;
  // Children a Repeater dropped are deleted later; they must go (and their animations stop)
  // while the engine they were made by still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  engine_.reset();
}

QObject* SettingsWindow::root() const { return window_; }

std::string SettingsWindow::get_current_page_id() const { return s(view_->current_page_id()); }
void SettingsWindow::set_current_page_id(const std::string& id) { view_->set_current_page_id(q(id)); }
std::string SettingsWindow::get_current_page_title() const { return s(view_->current_page_title()); }
void SettingsWindow::set_current_page_title(const std::string& title) { view_->set_current_page_title(q(title)); }
bool SettingsWindow::get_dark_mode() const { return view_->dark_mode(); }
void SettingsWindow::set_dark_mode(bool dark) { view_->set_dark_mode(dark); }
Color SettingsWindow::get_accent_color() const { return from_q(view_->accent_color()); }
void SettingsWindow::set_accent_color(Color color) { view_->set_accent_color(to_q(color)); }
bool SettingsWindow::get_animations_enabled() const { return view_->animations_enabled(); }
void SettingsWindow::set_animations_enabled(bool enabled) { view_->set_animations_enabled(enabled); }
std::string SettingsWindow::get_font_family() const { return s(view_->font_family()); }
void SettingsWindow::set_font_family(const std::string& family) { view_->set_font_family(q(family)); }
float SettingsWindow::get_font_size() const { return static_cast<float>(view_->font_size()); }
void SettingsWindow::set_font_size(float size) { view_->set_font_size(static_cast<qreal>(size)); }
std::string SettingsWindow::get_status_text() const { return s(view_->status_text()); }
void SettingsWindow::set_status_text(const std::string& text) { view_->set_status_text(q(text)); }
bool SettingsWindow::get_status_is_error() const { return view_->status_is_error(); }
void SettingsWindow::set_status_is_error(bool is_error) { view_->set_status_is_error(is_error); }
bool SettingsWindow::get_edge_to_edge() const { return view_->edge_to_edge(); }
void SettingsWindow::set_edge_to_edge(bool edge_to_edge) { view_->set_edge_to_edge(edge_to_edge); }
bool SettingsWindow::get_plugins_expanded() const { return view_->plugins_expanded(); }
void SettingsWindow::set_plugins_expanded(bool expanded) { view_->set_plugins_expanded(expanded); }

Color SettingsWindow::get_window_background_color() const { return from_q(view_->window_background_color()); }
Color SettingsWindow::get_window_border_color() const { return from_q(view_->window_border_color()); }

void SettingsWindow::set_pages(std::shared_ptr<SettingsPageModel> model) {
  hold_model(pages_, std::move(model), [this](RecordListBase* m) { view_->set_pages(m); });
}

void SettingsWindow::set_entries(std::shared_ptr<SettingsEntryModel> model) {
  hold_model(entries_, std::move(model), [this](RecordListBase* m) { view_->set_entries(m); });
}

ColorScheme SettingsWindow::get_color_scheme() const {
  switch (view_->color_scheme()) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return ColorScheme::unknown;
  }
}

void SettingsWindow::set_color_scheme(ColorScheme scheme) { view_->set_color_scheme(static_cast<int>(scheme)); }

void SettingsWindow::follow_dark_mode() { view_->follow_dark_mode(); }

void SettingsWindow::apply_theme(bool dark, const AccentColors& colors, bool animations_enabled) {
  set_dark_mode(dark);
  set_accent_color(colors.accent);
  set_animations_enabled(animations_enabled);
  if (window_) window_->requestUpdate();
}

void SettingsWindow::apply_fonts(const std::string& family, float size) {
  set_font_family(family);
  set_font_size(size);
}

bool SettingsWindow::select_language(const std::string& name) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    if (name != kLanguages[i]) continue;
    view_->set_language_index(static_cast<int>(i));
    return true;
  }
  return false;
}

std::string SettingsWindow::get_language() const {
  const int index = view_->language_index();
  return index > 0 && index < static_cast<int>(kLanguages.size()) ? kLanguages[static_cast<std::size_t>(index)] : "";
}

void SettingsWindow::end_hotkey_recording() { view_->end_hotkey_recording(); }

void SettingsWindow::scroll_entries_to_top() { emit view_->scroll_entries_to_top(); }

float SettingsWindow::get_entries_scroll_offset() const { return static_cast<float>(view_->entries_scroll_offset()); }

Result<SettingsWindowHandle> new_settings_window() {
  if (!QGuiApplication::instance())
    return Error("create the settings window: the application object does not exist yet");
  SettingsWindowHandle handle(new SettingsWindow());
  SettingsWindow& w = *handle;
  // The inset panel has rounded corners over a see-through window.
  QQuickWindow::setDefaultAlphaBuffer(true);
  w.engine_ = std::make_unique<QQmlEngine>();
  w.view_ = std::make_unique<SettingsViewModel>(&w.calls_);
  QQmlEngine::setObjectOwnership(w.view_.get(), QQmlEngine::CppOwnership);

  auto window = build_qml_window(*w.engine_, kSettingsQml,
                                 {{QStringLiteral("view"), QVariant::fromValue<QObject*>(w.view_.get())}},
                                 "the settings window");
  if (!window) return std::move(window).error();
  w.window_ = *window;
  // The window manager's close closes the window as its own button does.
  answer_close_requests(*w.window_, [view = w.view_.get()] { view->close_requested(); });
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
  // A hidden window records no keys; the global hotkey comes back.
  window->end_hotkey_recording();
  window->window()->hide();
  return ok_status();
}

}  // namespace vemra::ui
