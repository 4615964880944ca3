#include "ui/launcher/launcher_window.h"

#include <QColor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QVariant>

#include <algorithm>

#include "platform/compositing.h"
#include "ui/launcher/launcher_layout_p.h"
#include "ui/launcher/launcher_view_model_p.h"
#include "ui/shared/hold_model_p.h"
#include "ui/shared/image_registry_p.h"
#include "ui/shared/window_creation.h"

namespace vemra::ui {
namespace {

constexpr const char* kLauncherQml = "qrc:/qt/qml/Vemra/Launcher/LauncherWindow.qml";

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }
Color from_qcolor(const QColor& c) {
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

// The view model's Qt types and the window's own.
QString to_q(const std::string& v) { return q(v); }
QColor to_q(Color v) { return to_qcolor(v); }
qreal to_q(float v) { return static_cast<qreal>(v); }
int to_q(int v) { return v; }
bool to_q(bool v) { return v; }

// And back; the second argument picks the window's type.
std::string from_q(const QString& v, const std::string&) { return v.toStdString(); }
Color from_q(const QColor& v, Color) { return from_qcolor(v); }
float from_q(qreal v, float) { return static_cast<float>(v); }
int from_q(int v, int) { return v; }
bool from_q(bool v, bool) { return v; }

}  // namespace

// ---- window

LauncherWindow::LauncherWindow() = default;

LauncherWindow::~LauncherWindow() {
  if (view_) view_->detach();
  delete window_;
  window_ = nullptr;
  // Children a Repeater dropped are deleted later; they must go (and their animations stop)
  // while the engine they were made by still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  engine_.reset();
}

QObject* LauncherWindow::root() const { return window_; }

#define VEMRA_DEFINE_WRITTEN(type, name)                                      \
  type LauncherWindow::get_##name() const { return from_q(view_->name(), type{}); } \
  void LauncherWindow::set_##name(type value) { view_->set_##name(to_q(value)); }
VEMRA_LAUNCHER_WRITTEN_PROPERTIES(VEMRA_DEFINE_WRITTEN)
#undef VEMRA_DEFINE_WRITTEN

#define VEMRA_DEFINE_GROUP_WRITTEN(type, name, group, member)                                         \
  type LauncherWindow::get_##name() const { return from_q(view_->group()->member(), type{}); } \
  void LauncherWindow::set_##name(type value) { view_->group()->set_##member(to_q(value)); }
VEMRA_LAUNCHER_GROUP_PROPERTIES(VEMRA_DEFINE_GROUP_WRITTEN)
#undef VEMRA_DEFINE_GROUP_WRITTEN

Color LauncherWindow::get_window_background_color() const { return from_qcolor(layout_->window_background_color()); }
Color LauncherWindow::get_window_border_color() const { return from_qcolor(layout_->window_border_color()); }
float LauncherWindow::get_window_height() const { return static_cast<float>(layout_->window_height()); }
float LauncherWindow::get_content_height() const { return static_cast<float>(layout_->content_height()); }

#define VEMRA_DEFINE_IMAGE(name, group, member)                                      \
  LauncherImage LauncherWindow::get_##name() const { return name##_; }               \
  void LauncherWindow::set_##name(LauncherImage image) {                             \
    if (image == name##_) return;                                                    \
    name##_ = std::move(image);                                                      \
    view_->group()->set_##member(LauncherImageRegistry::instance().url_for(name##_)); \
  }
VEMRA_LAUNCHER_IMAGE_PROPERTIES(VEMRA_DEFINE_IMAGE)
#undef VEMRA_DEFINE_IMAGE

#define VEMRA_DEFINE_MODEL(type, name)                                                          \
  std::shared_ptr<type> LauncherWindow::get_##name() const { return name##_; }                  \
  void LauncherWindow::set_##name(std::shared_ptr<type> model) {                                \
    hold_model(name##_, std::move(model), [this](RecordListBase* m) { view_->set_##name(m); }); \
  }
VEMRA_LAUNCHER_MODEL_PROPERTIES(VEMRA_DEFINE_MODEL)
#undef VEMRA_DEFINE_MODEL

#define VEMRA_DEFINE_GROUP_MODEL(type, name, group, member)                                        \
  std::shared_ptr<type> LauncherWindow::get_##name() const { return name##_; }                     \
  void LauncherWindow::set_##name(std::shared_ptr<type> model) {                                   \
    hold_model(name##_, std::move(model), [this](RecordListBase* m) { view_->group()->set_##member(m); }); \
  }
VEMRA_LAUNCHER_GROUP_MODEL_PROPERTIES(VEMRA_DEFINE_GROUP_MODEL)
#undef VEMRA_DEFINE_GROUP_MODEL

void LauncherWindow::set_window_height(float value) {
  if (get_window_height() == value) return;
  view_->set_window_height_value(static_cast<qreal>(value));
  view_->set_window_height_written(true);
}

std::string LauncherWindow::get_search_text() const { return view_->search_text().toStdString(); }

void LauncherWindow::set_search_text(const std::string& text) { emit view_->search_text_requested(q(text)); }

namespace {
// The languages the window has texts for, by index.
constexpr const char* kLanguages[] = {"", "en", "zh-CN"};
}  // namespace

void LauncherWindow::apply_theme(bool dark, const AccentColors& colors, bool animations_enabled) {
  // The frame colours need no native step here: the window's own colour fills it.
  set_dark_theme(dark);
  set_accent_color(colors.accent);
  set_accent_soft_color(colors.translucent);
  set_animations_enabled(animations_enabled);
  if (window_) window_->requestUpdate();
}

void LauncherWindow::apply_fonts(const std::string& family, float size) {
  set_font_family(family);
  set_font_size(size);
}

bool LauncherWindow::select_language(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kLanguages)); ++i) {
    if (name == kLanguages[i]) {
      view_->set_language_index(i);
      return true;
    }
  }
  return false;
}

std::string LauncherWindow::get_language() const {
  const int i = view_->language_index();
  return i > 0 && i < static_cast<int>(std::size(kLanguages)) ? kLanguages[i] : "";
}

void LauncherWindow::select_next_result() { emit view_->select_next_result_requested(); }
void LauncherWindow::select_previous_result() { emit view_->select_previous_result_requested(); }
void LauncherWindow::scroll_selected_result_into_view() { emit view_->scroll_selected_result_into_view_requested(); }
void LauncherWindow::focus_search_input() { emit view_->focus_search_input_requested(); }

Result<LauncherWindowHandle> new_launcher_window(const LauncherFonts& fonts) {
  if (!QGuiApplication::instance())
    return Error("create the launcher window: the application object does not exist yet");
  LauncherWindowHandle handle(new LauncherWindow());
  LauncherWindow& w = *handle;
  // The floating panel has rounded corners over a see-through window.
  QQuickWindow::setDefaultAlphaBuffer(true);
  w.engine_ = std::make_unique<QQmlEngine>();
  w.engine_->addImageProvider(QString::fromLatin1(kLauncherImageProvider), new LauncherImageProvider());
  w.view_ = std::make_unique<LauncherViewModel>(&w.callbacks_);
  w.layout_ = std::make_unique<LauncherLayout>(*w.view_);
  w.view_->set_font_family(q(fonts.family));
  w.view_->set_font_size(static_cast<qreal>(fonts.size));

  // The layout follows the window's size before any binding reads it, so no binding sees the
  // geometry of a window of no size.
  auto window = build_qml_window(
      *w.engine_, kLauncherQml,
      {{QStringLiteral("view"), QVariant::fromValue<QObject*>(w.view_.get())},
       {QStringLiteral("layout"), QVariant::fromValue<QObject*>(w.layout_.get())}},
      "the launcher window", [&w](QQuickWindow& built) { w.layout_->follow_window(&built); });
  if (!window) return std::move(window).error();
  w.window_ = *window;
  // The window manager's close hides the launcher as Escape does.
  answer_close_requests(*w.window_, [view = w.view_.get()] { view->hide_requested(); });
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

void focus_search_input(const LauncherWindowHandle& window) { window->focus_search_input(); }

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
