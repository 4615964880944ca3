#include "launcher_fixture.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <QTimer>
#include <QtQuickTest/quicktest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/shared/event_loop.h"
#include "utils/background_queue.h"

namespace vemra::test {
namespace {

// What the QML engine printed as a warning or an error (a binding that threw, a type error, a
// failed load): its messages name the QML or script file, or come in a QML category.
bool from_qml(const QMessageLogContext& context, const QString& message) {
  const QLatin1String category(context.category ? context.category : "");
  const QLatin1String file(context.file ? context.file : "");
  return category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
         category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick")) ||
         file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js")) ||
         message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String(".js:"));
}

// Every test that runs a window fails at its end on any QML warning or error printed while it ran
// (its windows' teardown included); the messages are still printed as before.
class QmlMessageCheck final : public testing::EmptyTestEventListener {
 public:
  static void install() {
    static QmlMessageCheck* const check = [] {
      auto* made = new QmlMessageCheck();
      testing::UnitTest::GetInstance()->listeners().Append(made);  // owned by the listener list
      previous_handler() = qInstallMessageHandler(&record);
      return made;
    }();
    (void)check;
  }

  void OnTestStart(const testing::TestInfo&) override { (void)take(); }
  void OnTestEnd(const testing::TestInfo&) override {
    // Objects a test's windows left for deletion go now, with their bindings.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const std::string& message : take()) ADD_FAILURE() << "QML printed: " << message;
  }

 private:
  static QtMessageHandler& previous_handler() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& recorded() {
    static std::vector<std::string> messages;
    return messages;
  }
  static std::vector<std::string> take() {
    std::lock_guard lock(mutex());
    return std::exchange(recorded(), {});
  }
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && from_qml(context, message)) {
      std::lock_guard lock(mutex());
      recorded().push_back(message.toStdString());
    }
    if (QtMessageHandler previous = previous_handler())
      previous(type, context, message);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
};

}  // namespace

void ensure_offscreen_app() {
  QmlMessageCheck::install();
  if (QGuiApplication::instance()) return;
  // A desktop-sized screen; the plain offscreen screen is 800 x 800.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VEMRA_UI_TEST_DIR "/offscreen.json");
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
  static int argc = 1;
  static char name[] = "vemra-ui-test";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends; the windows of every test share it.
  static auto* app = new QGuiApplication(argc, argv);
  (void)app;
}

ui::LauncherWindowHandle make_shown_window(std::vector<std::string>* log) {
  ensure_offscreen_app();
  auto created = ui::new_launcher_window();
  if (!created.ok()) {
    ADD_FAILURE() << created.error().chain();
    return nullptr;
  }
  ui::LauncherWindowHandle w = std::move(created).value();
  if (log) {
    auto add = [log](std::string entry) { log->push_back(std::move(entry)); };
    w->on_search_text_edited([add](const std::string& t) { add("search_text_edited:" + t); });
    w->on_rewrite_search_text([add](const std::string& t) {
      add("rewrite_search_text:" + t);
      return t;
    });
    w->on_result_chosen([add](int r) { add("result_chosen:" + std::to_string(r)); });
    w->on_selected_index_changed([add](int r) { add("selected_index_changed:" + std::to_string(r)); });
    w->on_visible_rows_changed([add](int a, int b) {
      add("visible_rows_changed:" + std::to_string(a) + "," + std::to_string(b));
    });
    w->on_context_menu_requested([add](int r, bool k) {
      add("context_menu_requested:" + std::to_string(r) + (k ? ",keyboard" : ",pointer"));
    });
    w->on_context_menu_entry_chosen([add] { add("context_menu_entry_chosen"); });
    w->on_launch_requested([add](const std::string& a) { add("launch_requested:" + a); });
    w->on_context_shortcut([add](const std::string& a) {
      add("context_shortcut:" + a);
      return false;
    });
    w->on_category_filter_chosen([add](const std::string& c) { add("category_filter_chosen:" + c); });
    w->on_compact_expand_requested([add] { add("compact_expand_requested"); });
    w->on_escape_detail([add] { add("escape_detail"); });
    w->on_exit_session([add] { add("exit_session"); });
    w->on_hide_requested([add] { add("hide_requested"); });
    w->on_submit_session_query([add] { add("submit_session_query"); });
    w->on_empty_state_clicked([add] { add("empty_state_clicked"); });
    w->on_detail_link_clicked([add](const std::string& u) { add("detail_link_clicked:" + u); });
    w->on_detail_action_clicked([add](int a) { add("detail_action_clicked:" + std::to_string(a)); });
    w->on_session_chip_clicked([add] { add("session_chip_clicked"); });
    w->on_settings_requested([add] { add("settings_requested"); });
  }
  w->window()->resize(900, 350);
  EXPECT_TRUE(ui::show_launcher_window(w).ok());
  w->window()->requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w->window(), 30000));
  EXPECT_TRUE(QTest::qWaitForWindowActive(w->window(), 30000));
  ui::focus_search_input(w);
  settle();
  return w;
}

std::vector<ui::ResultRowData> fixture_rows() {
  std::vector<ui::ResultRowData> rows;
  rows.reserve(16);  // the helper hands out pointers into it
  auto row = [&](std::string id, std::string title, std::string subtitle) {
    ui::ResultRowData r;
    r.result_id = std::move(id);
    r.title = std::move(title);
    r.subtitle = std::move(subtitle);
    r.presentation = "list";
    r.badge_width = 44;
    rows.push_back(r);
    return &rows.back();
  };
  auto* best = row("calc", "12 × 7 = 84", "Calculator");
  best->glyph_name = "calculator";
  best->section_id = "best_match";
  best->section_size = 1;
  best->pinned_best_match = true;
  auto* files = row("app:files", "Files", "");
  files->kind_tag = "application";
  files->glyph_name = "folder-open";
  files->section_id = "application";
  files->section_size = 3;
  files->see_more_filter = "application";
  files->sections_before = 1;
  files->badge_text = "Application";
  files->badge_width = 7 * 11 + 16;
  auto* fire = row("app:firefox", "Firefox <b>Web</b> Browser", "/usr/share/applications/firefox.desktop");
  fire->glyph_name = "window";
  fire->sections_before = 2;
  fire->favorite = true;
  auto* sheet = row("app:sheet", "Spreadsheet", "/usr/bin/localc");
  sheet->glyph_name = "checklist";
  sheet->sections_before = 2;
  auto* settings = row("cp:display", "Display", "");
  settings->kind_tag = "control-panel";
  settings->glyph_name = "settings";
  settings->section_id = "settings";
  settings->section_size = 1;
  settings->sections_before = 2;
  return rows;
}

void apply_fixture(const ui::LauncherWindowHandle& window, bool dark) {
  window->set_dark_theme(dark);
  window->set_font_family("DejaVu Sans");
  window->set_accent_color(ui::Color{0x00, 0x67, 0xC0, 0xFF});
  window->set_accent_soft_color(ui::Color{0x00, 0x67, 0xC0, static_cast<std::uint8_t>(dark ? 0x42 : 0x28)});
  window->set_search_text("fi");
  window->set_query_empty(false);
  ui::set_results_model(window, ui::make_model(fixture_rows()));
  window->set_results_ready(true);
  window->set_selected_index(1);
  window->window()->resize(900, 460);
  settle();
}

void settle() {
  // Layout runs in the frame a polish asks for, and frames come on a timer of the window: wait
  // for the polish itself, a few hand-offs deep (a frame's changes can post events or ask for
  // another polish).
  for (int hand_off = 0; hand_off < 3; ++hand_off) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const bool polished = wait_for([] {
      for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isExposed() && QQuickTest::qIsPolishScheduled(quick)) return false;
      }
      return true;
    });
    if (!polished) ADD_FAILURE() << "a window kept asking for layout";
  }
}

namespace {

// Every worker of a queue held by a marker job until all markers run at once. The queue is first
// in, first out and has no more workers than that, so every job queued before them has ended.
bool queue_barrier(bool (*submit)(BackgroundTask), std::size_t workers) {
  struct Meeting {
    std::mutex mutex;
    std::condition_variable met;
    std::size_t arrived = 0;
    bool over = false;  // all met, or the test gave up: the markers leave
  };
  auto meeting = std::make_shared<Meeting>();
  for (std::size_t i = 0; i < workers; ++i) {
    const bool queued = submit([meeting, workers] {
      std::unique_lock lock(meeting->mutex);
      ++meeting->arrived;
      meeting->met.notify_all();
      meeting->met.wait(lock, [&] { return meeting->over || meeting->arrived >= workers; });
    });
    if (!queued) return false;
  }
  // The event loop keeps running meanwhile: a job may wait for it.
  const bool all = wait_for([&] {
    std::lock_guard lock(meeting->mutex);
    return meeting->arrived >= workers;
  });
  std::lock_guard lock(meeting->mutex);
  meeting->over = true;
  meeting->met.notify_all();
  return all;
}

// A posted closure and a zero timer, both run: every event posted and every zero timer started
// before them has run too.
bool event_loop_barrier() {
  auto posted = std::make_shared<bool>(false);
  auto timed = std::make_shared<bool>(false);
  if (!ui::post_to_event_loop([posted] { *posted = true; })) return false;
  QTimer::singleShot(0, QCoreApplication::instance(), [timed] { *timed = true; });
  return wait_for([&] { return *posted && *timed; });
}

// Walks the visual tree: the items that are really in the window.
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
  if (name.isNull() || item->objectName() == name) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

}  // namespace

bool drain_jobs() {
  // A timer starts a job, whose answer starts a timer, whose pass starts another job ...
  for (int hand_off = 0; hand_off < 4; ++hand_off) {
    if (!event_loop_barrier() || !queue_barrier(&submit_background_task, kBackgroundWorkers) ||
        !queue_barrier(&submit_network_task, kNetworkWorkers)) {
      return false;
    }
  }
  return event_loop_barrier();
}

QQuickItem* find_item(const ui::LauncherWindowHandle& window, const char* object_name) {
  return find_item(window->window(), object_name);
}

std::vector<QQuickItem*> find_items(const ui::LauncherWindowHandle& window, const char* object_name) {
  return find_items(window->window(), object_name);
}

QQuickItem* find_item(QQuickWindow* window, const char* object_name) {
  return find_item_below(window->contentItem(), object_name);
}

std::vector<QQuickItem*> find_items(QQuickWindow* window, const char* object_name) {
  std::vector<QQuickItem*> out;
  collect(window->contentItem(), QString::fromLatin1(object_name), out);
  return out;
}

QQuickItem* find_item_below(QQuickItem* item, const char* object_name) {
  std::vector<QQuickItem*> out;
  collect(item, QString::fromLatin1(object_name), out);
  return out.empty() ? nullptr : out.front();
}

std::vector<QQuickItem*> all_items(const ui::LauncherWindowHandle& window) {
  std::vector<QQuickItem*> out;
  collect(window->window()->contentItem(), QString(), out);
  return out;
}

QRectF window_rect(QQuickItem* item) {
  return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
}

bool cut_short(const QQuickItem& text) {
  if (text.property("text").toString().isEmpty()) return false;
  if (text.property("truncated").toBool()) return true;
  const bool unwrapped = text.property("wrapMode").toInt() == 0 && text.property("elide").toInt() == 0;
  return unwrapped && text.property("contentWidth").toReal() > text.width() + 0.5;
}

QImage grab(const ui::LauncherWindowHandle& window) { return grab(window->window()); }

QImage grab(QQuickWindow* window) {
  settle();
  return window->grabWindow();
}

}  // namespace vemra::test
