#include "app/app_run.h"

#include <QApplication>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app_plugins.h"
#include "app/app_updates.h"
#include "core/config/config_file.h"
#include "core/engine/app_index_cache.h"
#include "core/engine/engine_refresh.h"
#include "core/engine/history_store.h"
#include "core/engine/query_engine.h"
#include "core/engine/search_worker.h"
#include "platform/desktop_platform.h"
#include "platform/font_families.h"
#include "platform/free_memory.h"
#include "platform/platform_events.h"
#include "platform/platform_threads.h"
#include "platform/shell_launch.h"
#include "platform/single_instance.h"
#include "platform/stop_requests.h"
#include "platform/watch_config.h"
#include "providers/app/discovery_adapter.h"
#include "providers/app/launch_entries.h"
#include "providers/app/source_watchers.h"
#include "providers/dynamic/bookmarks_provider.h"
#include "providers/dynamic/calculator_provider.h"
#include "providers/dynamic/file_search_provider.h"
#include "providers/dynamic/shortcut/shortcut_provider.h"
#include "providers/dynamic/window_provider.h"
#include "providers/settings_catalogue.h"
#include "plugin/host/plugin_detail_provider.h"
#include "plugin/host/plugin_provider.h"
#include "ui/launcher/config_reload.h"
#include "ui/launcher/launcher_handlers.h"
#include "ui/launcher/launcher_state.h"
#include "ui/launcher/launcher_window.h"
#include "ui/launcher/search_edits.h"
#include "ui/launcher/window_visibility.h"
#include "ui/settings/settings_apply.h"
#include "ui/settings/settings_controller.h"
#include "ui/settings/settings_window.h"
#include "ui/launcher/window_state.h"
#include "ui/shared/window_appearance.h"
#include "ui/launcher/launcher_window_creation.h"
#include "ui/shared/window_creation.h"
#include "utils/atomic_write.h"
#include "utils/background_queue.h"
#include "utils/http/http_client.h"
#include "utils/thread_name.h"
#include "utils/translation.h"

namespace vemra::app {
namespace {

// Runs a closure on the event loop; false once there is no application object.
bool post_to_ui(platform::UiTask task) { return ui::post_to_event_loop(std::move(task)); }

// The configuration-file watcher, stoppable so that shutdown can join it: a look a second,
// one notice per change, until the worker's end of the channel is gone. A plain flag and
// condition variable wake it: a stop-token wait can hang on Windows.
class ConfigWatcher {
 public:
  explicit ConfigWatcher(Sender<engine::SettingsNotice> notices)
      : thread_([this, notices = std::move(notices)] { watch(notices); }) {}
  ~ConfigWatcher() { stop(); }
  ConfigWatcher(const ConfigWatcher&) = delete;
  ConfigWatcher& operator=(const ConfigWatcher&) = delete;

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void watch(const Sender<engine::SettingsNotice>& notices) {
    set_current_thread_name("vemra-config");
    platform::ConfigFileWatch watch(config_file_path());
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      if (watch.poll() && !notices.send(engine::SettingsNotice{})) return;
      lock.lock();
      wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

// After a new application index: once the query re-run and the list have settled, what building
// them freed goes back to the system, on a background worker.
constexpr int kReleaseFreeMemoryDelayMs = 2000;
void release_free_memory_later() {
  post_to_ui([] {
    QTimer::singleShot(kReleaseFreeMemoryDelayMs, QCoreApplication::instance(),
                       [] { submit_background_task([] { platform::release_free_memory(); }); });
  });
}

QWindow* qwindow(platform::UiWindow window) { return static_cast<QWindow*>(window.toolkit_window); }

int physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// The toolkit's windows as the platform reaches them where it does not use the toolkit itself.
platform::DesktopWindowAccess ui_window_access() {
  platform::DesktopWindowAccess access;
  access.native_handle = [](platform::UiWindow w) -> std::uintptr_t {
    return qwindow(w) != nullptr ? static_cast<std::uintptr_t>(qwindow(w)->winId()) : 0;
  };
  access.physical_width = [](platform::UiWindow w) {
    return qwindow(w) != nullptr ? physical(qwindow(w)->width(), qwindow(w)->devicePixelRatio()) : 0;
  };
  access.scale_factor = [](platform::UiWindow w) { return qwindow(w) != nullptr ? qwindow(w)->devicePixelRatio() : 1.0; };
  access.move_to = [](platform::UiWindow w, platform::PixelPoint p) {
    if (QWindow* q = qwindow(w)) {
      const double scale = q->devicePixelRatio();
      q->setPosition(physical(p.x, 1.0 / scale), physical(p.y, 1.0 / scale));
    }
  };
  access.set_focus_filter = [](platform::UiWindow w, platform::WindowEventCallback callback) {
    QWindow* q = qwindow(w);
    if (q == nullptr || !callback) return;
    // The filter is a child of the window: replacing it, or the window going, disconnects it.
    static const QString kName = QStringLiteral("vemra-focus-filter");
    delete q->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    auto* filter = new QObject(q);
    filter->setObjectName(kName);
    QObject::connect(q, &QWindow::activeChanged, filter, [q, callback = std::move(callback)] {
      if (!q->isActive()) callback();
    });
  };
  return access;
}

std::string tray_label(const std::string& language, std::string_view text) {
  auto translated = lookup_translation(language, "", text);
  return translated ? std::string(*translated) : std::string(text);
}

dynamic::CommandConsole desktop_console() {
  dynamic::CommandConsole console;
  console.find_program = [] { return platform::find_console_program(); };
  console.command_arguments = [](std::string_view command) { return platform::console_command_arguments(command); };
  return console;
}

std::shared_ptr<engine::QueryEngine> build_engine(const Config& config, std::shared_ptr<engine::HistoryStore> history,
                                                  const plugin::PluginHost& plugins) {
  engine::QueryEngineParts parts;
  parts.plugins = std::make_unique<plugin::PluginSearchProvider>(plugins);
  parts.set_plugin_locale = plugin::plugin_locale_setter(plugins);
  parts.results_changed = std::make_shared<std::atomic<std::uint64_t>>(0);
  parts.file_search_state = std::make_shared<engine::FileSearchState>();
  parts.bookmarks = std::make_unique<bookmarks::BookmarksProvider>(config.language, parts.results_changed);
  parts.refresh_bookmarks_if_stale = [](const engine::SharedCounter& counter) {
    bookmarks::refresh_bookmarks_if_stale(counter);
  };
  parts.calculator = std::make_unique<dynamic::CalculatorProvider>(config.language);
  parts.file_search = std::make_unique<file_search::FileSearchProvider>(config.language, parts.file_search_state);
  auto shortcuts = std::make_unique<dynamic::ShortcutsProvider>(desktop_console(), config.language);
  shortcuts->set_shortcuts(config.shortcuts, config.shortcut_keywords);
  parts.shortcuts = std::move(shortcuts);
  parts.open_windows = std::make_unique<dynamic::OpenWindowsProvider>(
      [] { return platform::list_desktop_windows(); }, config.language);
  parts.history = std::move(history);
  parts.launch_entry_rules = std::make_shared<discovery::DiscoveryLaunchEntryRules>();
  parts.catalogue = windows_settings::make_settings_catalogue(windows_settings::load_windows_settings_data());
  std::shared_ptr<engine::QueryEngine> engine = engine::create_query_engine({}, std::move(parts));
  engine->set_separate_launch_entries(config.separate_launch_entries);
  engine->set_show_advanced_launch_entries(config.show_advanced_launch_entries);
  engine->set_fuzzy_search(config.fuzzy_search);
  engine->set_file_search_settings(config.file_search_backend, config.file_search_enabled, config.file_search_keyword);
  engine->set_priority_orders(config.result_order,
                              engine::effective_plugin_order(config.plugin_order, plugin_ids_of(plugins)));
  engine->set_engine_language(config.language);
  return engine;
}

void set_launcher_properties(ui::LauncherWindow& window, const Config& config) {
  window.set_window_width(static_cast<int>(config.window_width));
  window.set_window_height(static_cast<float>(config.window_height));
  window.set_list_item_height(static_cast<float>(config.list_item_height));
  window.set_font_size(static_cast<float>(config.font_size));
  window.set_font_family(ui::effective_font_family(config.font_family));
  window.set_compact_search(config.compact_search);
  window.set_animations_enabled(config.animations_enabled);
  window.set_query_empty(true);
  window.set_compact_expanded(false);
  window.set_error_text("");
  window.set_results_revealed(true);
  window.set_results_opacity(1.0f);
  window.set_action_status_row_id("");
  window.set_action_status_text("");
  window.set_action_status_badge("");
}

Error language_error(const std::string& language) {
  return Error("could not select language: " + language + " is not a language of the windows");
}

// The settings window with the configuration as it is now, and the controller that fills it.
// Made on first use rather than at start: a second QML engine and window tree would hold up
// the launcher's first frame and stay resident in a run that may never open it.
Status make_settings_window(const ui::SharedWindowState& state, const ui::settings::SettingsPlugins& plugins,
                            std::function<void(bool)> pause_hotkey, ui::SettingsWindowHandle& keep) {
  VEMRA_TRY_ASSIGN(ui::SettingsWindowHandle settings, ui::new_settings_window());
  // Its standard widgets (combo boxes, scroll bars) take the colour scheme of the theme.
  settings->follow_dark_mode();
  const Config config = load_config_or_default().config;
  const std::string language = resolve_ui_language(config.language);
  if (!settings->select_language(language)) return language_error(language);
  const bool dark = ui::use_dark_theme(config, *state->platform);
  ui::apply_theme_to_windows(dark, config, *state->platform, nullptr, settings.get());
  ui::apply_fonts_to_windows(ui::effective_font_family(config.font_family), static_cast<float>(config.font_size),
                             nullptr, settings.get());

  ui::settings::SettingsContext context;
  context.plugins = plugins;
  context.settings = settings;
  context.launcher = state->launcher->window;
  context.platform = state->platform;
  context.animations_enabled = state->animations_enabled;
  context.services.updates = settings_updates();
  context.services.pause_hotkey = std::move(pause_hotkey);
  state->settings = settings;
  state->settings_controller = std::make_shared<ui::settings::SettingsController>(std::move(context));
  keep = std::move(settings);
  return Status();
}

}  // namespace

Status run_app(int& argc, char** argv) {
  platform::use_one_heap_arena();
  // 1. One instance per user; a second one leaves at once, quietly.
  VEMRA_TRY_ASSIGN(std::optional<SingleInstance> guard, acquire_single_instance());
  if (!guard) return Status();
  // Temporary files of saves that a kill or crash cut short, in our own folders only.
  remove_stale_atomic_write_temps(data_dir());
  remove_stale_atomic_write_temps(engine::app_index_cache_path().parent_path());

  // 2. Configuration.
  LoadedConfig loaded = load_config_or_default();
  const Config& config = loaded.config;

  // The tray icon and the folder picker need the widgets application.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vemra"));
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's shared pool (its raster engine fills large pictures with it) keeps idle threads 30 s;
  // they go as soon as ours do.
  QThreadPool::globalInstance()->setExpiryTimeout(static_cast<int>(kBackgroundWorkerIdle.count()));
  // SIGTERM and SIGINT (on Windows the console's close and the session's end) end the run like
  // the tray's Exit. The stop deadline starts with the request: the event loop may not run yet.
  auto stop_requests = platform::StopRequestWatch::start([] { post_to_ui([] { QCoreApplication::quit(); }); });
  if (!stop_requests.ok()) std::fprintf(stderr, "%s\n", stop_requests.error().chain().c_str());
  // The font list is read while the launcher window is built: the window's first text layout
  // then finds the font database set up (the warm-up of step 5 takes the list over).
  std::jthread font_listing([] {
    set_current_thread_name("vemra-fonts");
    (void)platform::installed_font_families();
  });

  // 3. Launcher window with the configured renderer (one retry with "software").
  VEMRA_TRY(ui::create_backend_for_renderer(config.renderer));
  const ui::LauncherFonts fonts{ui::effective_font_family(config.font_family), static_cast<float>(config.font_size)};
  VEMRA_TRY_ASSIGN(ui::LauncherWindowHandle launcher,
                   ui::create_launcher_window(config.renderer, [&fonts] { return ui::new_launcher_window(fonts); }));
  // 4. The settings window is made when it is first opened (make_settings_window).
  auto settings = std::make_shared<ui::SettingsWindowHandle>();

  // 6. Interface language.
  set_ui_language_setting(config.language);
  const std::string language = resolve_ui_language(config.language);
  if (!launcher->select_language(language)) return language_error(language);

  // 7. Platform and its thread list.
  platform::PlatformHandle platform = platform::make_desktop_platform(ui_window_access());
  auto threads_made = platform::PlatformThreads::create();
  if (!threads_made.ok()) {
    std::fprintf(stderr, "%s\n", threads_made.error().chain().c_str());
    std::abort();
  }
  std::unique_ptr<platform::PlatformThreads> threads = std::move(threads_made).value();

  // 8. Tray.
  platform::TrayThreadChannels tray = platform->spawn_tray_thread(
      platform::TrayLabels{tray_label(config.language, "Settings"), tray_label(config.language, "Exit")}, *threads);

  // 9, 10. Theme and font.
  const bool dark = ui::use_dark_theme(config, *platform);

  // 11. The file on disk always holds the normalised form; a damaged one is left alone.
  if (loaded.loaded) {
    if (Status saved = save_config(config); !saved.ok()) {
      std::fprintf(stderr, "could not persist configuration: %s\n", saved.error().chain().c_str());
    }
  }

  // 12. Application-source watchers.
  auto custom_folders = std::make_shared<discovery::WatchedCustomDirectories>(config.providers.indexed_directories);
  discovery::SourceChangeReceiver source_changes = discovery::start_source_watchers(custom_folders, *threads);

  // 13. Configuration-file watcher.
  auto [notice_sender, notice_receiver] = make_channel<engine::SettingsNotice>();
  auto config_watcher = std::make_unique<ConfigWatcher>(std::move(notice_sender));

  // 14, 15. Plugins, and their list as the settings window shows it.
  plugin::PluginHost plugins = start_plugins(config);
  ui::settings::SettingsPlugins settings_plugins = settings_plugins_of(plugins);

  // 17. Query engine with the usage history and its writer.
  VEMRA_TRY_ASSIGN(std::shared_ptr<engine::HistoryStore> history, engine::HistoryStore::open());
  std::shared_ptr<engine::QueryEngine> engine = build_engine(config, history, plugins);
  history.reset();

  // 18. Shared state and launcher properties.
  ui::SharedWindowState state = ui::make_window_state(config, platform);
  state->launcher->engine = engine;
  state->launcher->window = launcher;
  state->launcher->detail_providers = plugin::plugin_detail_providers(plugins);
  state->launcher->execute_plugin_action = plugin_action_runner(plugins);
  ui::set_results_model(launcher, ui::make_model<ui::ResultRowData>());
  set_launcher_properties(*launcher, config);
  ui::apply_theme_to_windows(dark, config, *platform, launcher.get(), nullptr);
  ui::resize_launcher_window(launcher, launcher->get_window_width(), static_cast<int>(launcher->get_content_height()));

  // 5. Font warm-up (after the windows and the state exist, so its follow-up finds them).
  std::jthread font_warmup([state, listing = std::move(font_listing)]() mutable {
    set_current_thread_name("vemra-fonts");
    listing.join();
    (void)platform::installed_font_families();
    post_to_ui([state] { ui::apply_font_after_warmup(state); });
  });

  // 16, 19. The settings window, its content and look, on first use.
  // The hotkey thread starts below; the settings window, made later, pauses it through this.
  auto hotkey_pauses = std::make_shared<Sender<bool>>();
  state->make_settings_window = [weak = std::weak_ptr<ui::WindowState>(state), settings, hotkey_pauses,
                                 plugins = std::move(settings_plugins)] {
    auto held = weak.lock();
    if (!held) return false;
    auto pause = [hotkey_pauses](bool paused) { (void)hotkey_pauses->send(paused); };
    Status made = make_settings_window(held, plugins, std::move(pause), *settings);
    if (!made.ok()) std::fprintf(stderr, "could not open the settings window: %s\n", made.error().chain().c_str());
    return made.ok();
  };

  // 20. Hotkey and theme threads.
  platform::HotkeyThreadChannels hotkey = platform->spawn_hotkey_and_theme_threads(config.hotkey, *threads);
  *hotkey_pauses = hotkey.hotkey_pause_sender;

  // 21. Launcher handlers, then the search worker.
  ui::install_launcher_handlers(state);

  auto discovery_adapter = std::make_shared<discovery::DesktopAppDiscovery>();
  engine::RefreshContext refresh;
  refresh.send_hotkey_text = [sender = hotkey.hotkey_text_sender](const std::string& text) { sender.send(text); };
  refresh.send_tray_labels = [sender = tray.tray_label_sender](const std::string& s, const std::string& e) {
    sender.send(platform::TrayLabels{s, e});
  };
  refresh.engine = engine;
  refresh.known_plugins = plugin_ids_of(plugins);
  refresh.apply_plugin_settings = [plugins](const Config& reloaded) {
    plugin::reapply_plugin_settings(plugins, reloaded.plugins);
  };
  refresh.theme_follows_system = state->follow_system_theme;
  refresh.animations_enabled = state->animations_enabled;
  refresh.hide_on_focus_loss = ui::launcher_flag(state, &ui::LauncherState::hide_on_focus_loss);
  refresh.show_advanced_details = ui::launcher_flag(state, &ui::LauncherState::show_advanced_details);
  refresh.show_advanced_launch_entries = ui::launcher_flag(state, &ui::LauncherState::show_advanced_launch_entries);
  refresh.post_reloaded_config = [state, custom_folders](Config reloaded) {
    custom_folders->replace(reloaded.providers.indexed_directories);
    post_to_ui([state, reloaded = std::move(reloaded)] { ui::apply_reloaded_config(state, reloaded); });
  };

  engine::SearchWorkerParts worker_parts;
  worker_parts.source_changes = std::move(source_changes);
  worker_parts.settings_notices = std::move(notice_receiver);
  worker_parts.engine = engine;
  worker_parts.discovery = discovery_adapter;
  worker_parts.state.config = config.providers;
  worker_parts.state.cache_path = engine::app_index_cache_path();
  worker_parts.former_cache_path = engine::former_app_index_cache_path();
  // The launcher re-runs its own text and session on its event loop.
  worker_parts.rerun_query = [state](std::uint64_t, const std::string&, const std::optional<SearchEngineSession>&) {
    post_to_ui([state] { ui::rerun_current_query(state); });
    release_free_memory_later();
  };
  worker_parts.apply_config = engine::engine_refresh_hook(std::move(refresh), discovery_adapter);
  VEMRA_TRY_ASSIGN(std::unique_ptr<engine::SearchWorkerThread> worker,
                   engine::SearchWorkerThread::start(std::move(worker_parts)));

  // 22. Every window has the application icon before it first shows; then the start-up show.
  ui::install_application_icon();
  if (config.show_on_startup) VEMRA_TRY(ui::show_launcher_at_start(state));

  // 23. Platform events: two pumps and the dispatcher, last before the event loop.
  auto routing = std::make_unique<platform::PlatformEventRouting>(
      std::move(tray.events), std::move(hotkey.events),
      [state](platform::PlatformEvent event) -> platform::UiTask {
        return [state, event] { ui::handle_platform_event(state, event); };
      },
      post_to_ui);

  // 24. The event loop.
  QApplication::exec();

  // Shutdown: plugins first, so that no thread below waits for a looping one; then platform
  // threads, routing, worker, history, background jobs and the windows.
  if (stop_requests.ok()) (*stop_requests)->arm_deadline();
  // A transfer waiting on a silent server (an update check, a plugin's request) ends now, not
  // at its time-out: the threads below are joined.
  http::stop_http_transfers();
  plugin::stop_plugin_handlers(plugins);
  platform::stop_platform_threads(*threads);
  routing.reset();
  worker.reset();
  config_watcher.reset();
  engine::wait_history_flushed(*engine);
  shut_down_background_queue();
  font_warmup = std::jthread();
  engine.reset();
  state.reset();
  threads.reset();
  settings->reset();
  launcher.reset();
  return Status();
}

}  // namespace vemra::app
