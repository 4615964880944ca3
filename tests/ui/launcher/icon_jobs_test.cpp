#include <QTest>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "providers/dynamic/shortcut/shortcut_provider.h"
#include "ui/launcher/detail_model_p.h"
#include "ui/launcher/icon_resolution_p.h"
#include "ui/launcher/launcher_view_model_p.h"
#include "ui/launcher/result_view.h"
#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

namespace fs = std::filesystem;
using test_fixture::fixture_result;
using test_fixture::HandlersTest;
using test_fixture::ImageServer;
using test_fixture::png_bytes;

constexpr const char* kRedSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#ff0000"/></svg>)";

class IconJobs : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    blue_png = dir.write("icons/blue.png", png_bytes(Qt::blue));
    for (int i = 0; i < 20; ++i) {
      SearchResult r = fixture_result("pic-" + std::to_string(i), "Picture " + std::to_string(i), ResultCategory::Document);
      r.icon = IconSpec::resource(blue_png.string());
      source->session.push_back(r);
    }
    // A short answer asks for more as soon as it is shown: there is none.
    source->page = [](std::size_t) { return std::vector<SearchResult>{}; };
  }
  LauncherImage row_icon(std::size_t row) const { return window->get_results_model()->rows()[row].icon_image; }

  fs::path blue_png;
};

TEST_F(IconJobs, RowsInViewGetTheirIconsOnce) {
  search("b x", 20);
  ASSERT_EQ(row_icon(12), nullptr);
  visible_rows_changed_handler(state, 10, 15);
  ASSERT_TRUE(test::wait_for([&] {
    for (std::size_t row = 10; row < 15; ++row) {
      if (!row_icon(row)) return false;
    }
    return true;
  }));
  EXPECT_EQ(row_icon(12)->pixelColor(4, 4), QColor(Qt::blue));
  EXPECT_EQ(row_icon(16), nullptr);
  // Scrolling back over rows already asked for asks for nothing.
  EXPECT_FALSE(request_row_icons(state->launcher, 10, 15));
  EXPECT_TRUE(request_row_icons(state->launcher, 10, 16));
}

TEST_F(IconJobs, AJobAnswersFromItsRequestUntilItsRunIsGivenUp) {
  search("b x", 20);
  const RowIconsRequest request{icon_job_request(*state->launcher), {RowIconRequest{15, source->session[15]}}};
  const auto answer = load_row_icons_job(request);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->generation, state->launcher->query_run.current());
  ASSERT_EQ(answer->images.size(), 1u);
  EXPECT_EQ(answer->images[0].id, "pic-15");
  // The next text gives the run up: neither kind of job answers for it any more.
  search("b x", 20);
  EXPECT_FALSE(load_row_icons_job(request).has_value());
  EXPECT_FALSE(download_row_icons_job(request).has_value());
}

TEST_F(IconJobs, PostSetsOnlyRowsThatStillShowTheResult) {
  search("b x", 20);
  const std::uint64_t current = state->launcher->query_run.current();
  const SharedIconImage image = load_icon_image(state->launcher->icons, IconSpec::resource(blue_png.string()), 16);
  ASSERT_NE(image, nullptr);
  struct Case {
    const char* name;
    std::string id;
    std::size_t row;
    std::uint64_t generation;
    bool set;
  };
  const Case cases[] = {
      {"the row's own result", "pic-15", 15, current, true},
      {"another result now on the row", "pic-3", 16, current, false},
      {"a row that is gone", "pic-40", 40, current, false},
      {"an older query", "pic-17", 17, current - 1, false},
  };
  for (const Case& c : cases) {
    receive_row_icons(state->launcher, RowIconsAnswer{c.generation, {RowIconResult{c.id, c.row, image}}, {}});
    if (c.row < 20) {
      EXPECT_EQ(row_icon(c.row) != nullptr, c.set) << c.name;
    }
  }
}

// The top result beside the search box: the header's current slot outside a session.
class TopResultIcon : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    blue_png = dir.write("icons/blue.png", png_bytes(Qt::blue));
    red_png = dir.write("icons/red.png", png_bytes(Qt::red));
    second_slot = test::find_item(window, "header_second_slot");
    ASSERT_NE(second_slot, nullptr);
  }
  static SearchResult pictured(const std::string& id, const std::string& title, const fs::path& icon) {
    SearchResult r = fixture_result(id, title, ResultCategory::Document);
    r.icon = IconSpec::resource(icon.string());
    return r;
  }
  void edit(const std::string& text) {
    window->set_search_text(text);
    invoke_search_text_edited(window, text);
  }
  QColor top_icon_colour() const {
    const LauncherImage image = window->get_top_result_icon();
    return image ? image->pixelColor(image->width() / 2, image->height() / 2) : QColor();
  }
  // What the header's current slot draws: its picture's address, or "" while it draws a glyph.
  QString slot_picture() const {
    QQuickItem* picture = test::find_item_below(second_slot, "header_slot_picture");
    return picture ? picture->property("source").toUrl().toString() : QString();
  }
  QString slot_glyph() const {
    QQuickItem* glyph = test::find_item_below(second_slot, "header_second_glyph");
    return glyph && glyph->isVisible() ? glyph->property("source").toUrl().toString() : QString();
  }
  QString top_icon_address() const { return window->view_model().header_icon()->top_icon(); }

  fs::path blue_png;
  fs::path red_png;
  QQuickItem* second_slot = nullptr;
};

TEST_F(TopResultIcon, ShowsAfterASearchAndGoesWithTheNextEdit) {
  source->root = {pictured("blue", "Blue notes", blue_png)};
  search("blue", 1);
  ASSERT_TRUE(test::wait_for([&] { return window->get_top_result_icon() != nullptr; }));
  EXPECT_EQ(top_icon_colour(), QColor(Qt::blue));
  ASSERT_TRUE(test::wait_for([&] { return !top_icon_address().isEmpty() && slot_picture() == top_icon_address(); }));
  QQuickItem* picture = test::find_item_below(second_slot, "header_slot_picture");
  EXPECT_EQ(test::window_rect(picture), test::window_rect(test::find_item(window, "header_icon")));
  EXPECT_EQ(slot_glyph(), "");

  // The edit itself empties it; the answer to a text that finds nothing leaves it empty.
  edit("zzz");
  EXPECT_EQ(window->get_top_result_icon(), nullptr);
  EXPECT_EQ(window->get_top_result_glyph(), "");
  EXPECT_TRUE(slot_picture().contains("magnify")) << slot_picture().toStdString();
  ASSERT_TRUE(test::wait_for([&] { return window->get_results_ready(); }));
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(window->get_results_model()->rows().size(), 0u);
  EXPECT_EQ(window->get_top_result_icon(), nullptr);
  EXPECT_TRUE(slot_picture().contains("magnify")) << slot_picture().toStdString();
}

TEST_F(TopResultIcon, APictureForAnOlderSummaryChangesNothing) {
  source->root = {pictured("blue", "Blue notes", blue_png)};
  search("blue", 1);
  ASSERT_TRUE(test::wait_for([&] { return window->get_top_result_icon() != nullptr; }));
  const StalenessTicket::Token first = state->launcher->summary_generation.current();
  const SharedIconImage red = load_icon_image(state->launcher->icons, IconSpec::resource(red_png.string()), 24);
  ASSERT_NE(red, nullptr);

  // Typed on before the first picture arrived: the edit alone makes it stale.
  edit("blue ");
  top_icon_result_task(*state->launcher, red, first);
  EXPECT_EQ(window->get_top_result_icon(), nullptr);

  // And so does the answer to the newer text.
  search("blue n", 1);
  ASSERT_TRUE(test::wait_for([&] { return window->get_top_result_icon() != nullptr; }));
  top_icon_result_task(*state->launcher, red, first);
  EXPECT_EQ(top_icon_colour(), QColor(Qt::blue));
  // The current summary's picture is taken.
  top_icon_result_task(*state->launcher, red, state->launcher->summary_generation.current());
  EXPECT_EQ(top_icon_colour(), QColor(Qt::red));
}

TEST_F(TopResultIcon, ABuiltInGlyphIsDrawnByTheHeaderWithoutAJob) {
  SearchResult starred = fixture_result("starred", "Starred notes", ResultCategory::Document);
  starred.icon = IconSpec::named("star");
  source->root = {starred};
  search("starred", 1);
  // Set with the answer itself, no job in between.
  EXPECT_EQ(window->get_top_result_glyph(), "star");
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(window->get_top_result_icon(), nullptr);
  EXPECT_TRUE(slot_glyph().contains("star")) << slot_glyph().toStdString();
  EXPECT_EQ(test::find_item_below(second_slot, "header_slot_picture"), nullptr);
}

TEST_F(TopResultIcon, AnIconThatCannotBeLoadedLeavesTheMagnifierWithoutAMessage) {
  const fs::path not_png = dir.write("icons/not.png", "not a picture");
  struct Case {
    const char* name;
    fs::path icon;
  };
  const Case cases[] = {{"a missing file", dir / "icons/none.png"}, {"a file that does not decode", not_png}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source->root = {pictured("broken", "Broken notes", c.icon)};
    search("broken", 1);
    ASSERT_TRUE(test::drain_jobs());
    EXPECT_EQ(window->get_top_result_icon(), nullptr);
    EXPECT_EQ(window->get_top_result_glyph(), "");
    EXPECT_EQ(window->get_error_text(), "");
    EXPECT_TRUE(slot_picture().contains("magnify")) << slot_picture().toStdString();
  }
}

TEST_F(TopResultIcon, ASessionsOwnIconStillShowsAndCrossFades) {
  window->set_animations_enabled(true);
  QQuickItem* first_slot = test::find_item(window, "header_first_slot");
  source->root = {pictured("blue", "Blue notes", blue_png)};
  search("blue", 1);
  ASSERT_TRUE(test::wait_for([&] { return !top_icon_address().isEmpty() && slot_picture() == top_icon_address(); }));

  struct Step {
    const char* name;
    bool session;
    const char* left;  // the first slot's glyph, faded out at the end
  };
  const Step steps[] = {{"entering bookmarks", true, ""}, {"leaving them", false, "bookmark"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.session) {
      const StalenessTicket::Token generation = state->launcher->query_run.issue();
      SearchOutcome outcome;
      outcome.session_active = true;
      outcome.session_glyph = "bookmark";
      outcome.session = SearchEngineSession{};
      outcome.results = std::make_shared<const std::vector<SearchResult>>(source->root);
      outcome.rows.push_back(build_result_row(source->root[0], false, std::nullopt, false, false, {}));
      apply_search_results(state->launcher, generation, "bm blue", std::move(outcome), SelectionPolicy::ResetToTop);
      // The swap starts from the first slot and runs on its own.
      EXPECT_EQ(window->get_header_icon_swap(), 0.0f);
    } else {
      search("blue", 1);
    }
    EXPECT_EQ(window->get_header_glyph_primary(), step.left);
    ASSERT_TRUE(test::wait_for([&] {
      return window->get_header_icon_swap() == 1.0f && first_slot->width() == 0 && second_slot->width() == 24;
    }));
    if (step.session) {
      // The session's glyph, not the top result's picture.
      EXPECT_TRUE(slot_glyph().contains("bookmark")) << slot_glyph().toStdString();
      EXPECT_EQ(test::find_item_below(second_slot, "header_slot_picture"), nullptr);
      EXPECT_EQ(window->get_top_result_icon(), nullptr);
    } else {
      ASSERT_TRUE(test::wait_for([&] { return !top_icon_address().isEmpty() && slot_picture() == top_icon_address(); }));
    }
  }
}

class DetailImages : public HandlersTest {
 protected:
  static DetailBlock image_block(const std::string& source) { return DetailBlock{DetailBlock::Image{source, ""}}; }
  LauncherImage block_image(std::size_t i) const { return window->get_detail_blocks_model()->rows()[i].image; }
  LauncherImage action_image(std::size_t i) const { return window->get_detail_actions_model()->rows()[i].icon; }
};

TEST_F(DetailImages, FilesAndRemoteIconsLoadIntoTheirRows) {
  test::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
  ImageServer server(png_bytes(Qt::green));
  const fs::path svg_caps = dir.write("pics/red.SVG", kRedSvg);
  const fs::path png = dir.write("pics/blue.png", png_bytes(Qt::blue));
  const fs::path svg_named_png = dir.write("pics/svg.png", kRedSvg);
  DetailView view;
  view.blocks = {image_block(svg_caps.string()), image_block(png.string()), image_block(svg_named_png.string()),
                 image_block((dir / "pics/none.png").string()), image_block(dir.path().string()),
                 DetailBlock{DetailBlock::Icon{"", "", IconSpec{IconSpec::Remote{server.url("/icon.png")}}}}};
  for (int i = 0; i < 4; ++i) view.actions.push_back(DetailAction{"a" + std::to_string(i), "A", IconSpec::resource(png.string())});
  show_detail_view(*window, &view, state->launcher->icons);
  ASSERT_TRUE(test::wait_for([&] { return block_image(0) && block_image(1) && block_image(5) && action_image(2); }));
  test::settle();
  EXPECT_EQ(block_image(0)->width(), 256);
  EXPECT_EQ(block_image(0)->pixelColor(128, 128), QColor(Qt::red));
  auto centre = [](const LauncherImage& image) { return image->pixelColor(image->width() / 2, image->height() / 2); };
  EXPECT_EQ(centre(block_image(1)), QColor(Qt::blue));
  EXPECT_EQ(centre(block_image(5)), QColor(Qt::green));
  // An SVG under another extension is decoded as a raster image, which it is not.
  EXPECT_EQ(block_image(2), nullptr);
  EXPECT_EQ(block_image(3), nullptr);
  EXPECT_EQ(block_image(4), nullptr);
  EXPECT_EQ(window->get_detail_actions_model()->rows().size(), 3u);
  EXPECT_EQ(centre(action_image(0)), QColor(Qt::blue));
}

TEST_F(DetailImages, AnotherViewDiscardsTheImagesOfTheFirst) {
  const fs::path png = dir.write("pics/blue.png", png_bytes(Qt::blue));
  DetailView first;
  first.blocks = {image_block(png.string())};
  DetailView second;
  second.blocks = {DetailBlock{DetailBlock::Text{"no picture", "", false}}};
  show_detail_view(*window, &first, state->launcher->icons);
  show_detail_view(*window, &second, state->launcher->icons);
  ASSERT_TRUE(test::drain_jobs());
  EXPECT_EQ(block_image(0), nullptr);
}

TEST_F(DetailImages, DecodedImagesStayWithinTheCacheBudget) {
  DetailView view;
  // Twelve distinct pictures decoded at 256 pixels are 3 MiB, more than the 2 MiB budget.
  for (int i = 0; i < 12; ++i) {
    const fs::path file = dir.write("many/p" + std::to_string(i) + ".png", png_bytes(QColor(i * 20, 0, 0), 256));
    view.blocks.push_back(image_block(file.string()));
  }
  show_detail_view(*window, &view, state->launcher->icons);
  ASSERT_TRUE(test::wait_for([&] {
    for (std::size_t i = 0; i < 12; ++i) {
      if (!block_image(i)) return false;
    }
    return true;
  }));
  const IconLoader& icons = state->launcher->icons;
  icons.image_cache->with([](ImageCache& cache) {
    EXPECT_LE(cache.total, kImageCacheBudget);
    EXPECT_LT(cache.entries.size(), 12u);
    EXPECT_GT(cache.entries.size(), 0u);
  });
}

}  // namespace
}  // namespace vemra::ui

namespace vemra::ui {
namespace {

namespace fs = std::filesystem;
using test_fixture::StallingServer;

// Records its arguments, one a line, under $LOGDIR in a file named after itself.
constexpr const char* kOpenerRecorder =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$LOGDIR/$(basename \"$0\").tmp\"\n"
    "mv \"$LOGDIR/$(basename \"$0\").tmp\" \"$LOGDIR/$(basename \"$0\")\"\n";

// The real shortcuts ("w " opens a website, "g " searches with Google) behind a proxy that
// accepts every connection and never answers.
class StallingNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_offscreen_app();
    window = test::make_shown_window();
    ASSERT_TRUE(window);
    fs::create_directories(dir.path() / "log");
    const fs::path opener = dir.write("bin/xdg-open", kOpenerRecorder);
    ::chmod(opener.c_str(), 0755);
    engine::HistoryStoreOptions options;
    options.path = dir.path() / "history.json";
    options.former_path = dir.path() / "former-history.json";
    auto opened = engine::HistoryStore::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().chain();
    history = std::move(opened).value();
    Config config = default_config();
    config.language = "en";
    auto shortcuts = std::make_unique<dynamic::ShortcutsProvider>(dynamic::CommandConsole{}, "en");
    shortcuts->set_shortcuts(config.shortcuts, config.shortcut_keywords);
    engine::QueryEngineParts parts;
    parts.shortcuts = std::move(shortcuts);
    parts.history = history;
    state = make_window_state(config, platform::linux_desktop::make_linux_platform());
    state->launcher->engine = std::shared_ptr<engine::QueryEngine>(engine::create_query_engine({}, std::move(parts)));
    state->launcher->window = window;
    install_launcher_handlers(state);
    focus_search_input(window);
    test::settle();
  }
  void TearDown() override {
    if (history) history->wait_flushed();
  }
  // A successful launch hides the window once it has been recorded.
  void launched() {
    ASSERT_TRUE(test::wait_for([&] { return !window->window()->isVisible(); }, 20000));
  }

  // Key by key, as a user types: each key is an edit of its own.
  void type(const std::string& text) {
    for (char c : text) QTest::keyClick(window->window(), c);
  }
  std::string first_title() const {
    auto model = window->get_results_model();
    return model && !model->rows().empty() ? model->rows()[0].title : "";
  }
  bool answered(const std::string& title) const { return window->get_results_ready() && first_title() == title; }
  std::string opened() const {
    std::ifstream in(dir.path() / "log/xdg-open");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // How many requests the proxy saw for the host.
  long asked(const std::string& host) {
    const auto all = hosts();
    return std::count(all.begin(), all.end(), host);
  }
  // The host of every request the proxy saw.
  std::vector<std::string> hosts() {
    std::vector<std::string> out;
    for (const std::string& line : proxy.requests()) {
      std::string target = line.substr(line.find(' ') + 1);
      target = target.substr(0, target.find(' '));
      if (const auto scheme = target.find("://"); scheme != std::string::npos) target = target.substr(scheme + 3);
      out.push_back(target.substr(0, target.find_first_of(":/")));
    }
    return out;
  }

  vemra::test::TempDir dir;
  StallingServer proxy;
  test::ScopedEnv https_proxy{"https_proxy", proxy.address().c_str()};
  test::ScopedEnv http_proxy{"http_proxy", proxy.address().c_str()};
  test::ScopedEnv all_proxy{"all_proxy", nullptr};
  test::ScopedEnv no_proxy{"no_proxy", nullptr};
  test::ScopedEnv logdir{"LOGDIR", (dir.path() / "log").c_str()};
  test::ScopedEnv path{"PATH", ((dir.path() / "bin").string() + ":/usr/bin:/bin").c_str()};
  std::shared_ptr<engine::HistoryStore> history;
  LauncherWindowHandle window;
  SharedWindowState state;
};

TEST_F(StallingNetwork, AWebAddressShowsBeforeAnySiteIsAskedAndOnlyTheWholeHostIsAsked) {
  type("w example.com");
  ASSERT_TRUE(test::wait_for([&] { return answered("Open website \"https://example.com/\""); }, 20000)) << first_title();
  EXPECT_FALSE(window->get_searching());
  // The site icon waits for the text to stay a second, so nothing has been asked yet.
  EXPECT_EQ(asked("example.com"), 0);
  // Then it is asked for the whole host (unless the row's own icon needed no site icon).
  ASSERT_TRUE(test::wait_for([&] { return !hosts().empty() || window->get_results_model()->rows()[0].icon_image; },
                             20000));
  for (const std::string& host : hosts()) EXPECT_EQ(host, "example.com");
}

TEST_F(StallingNetwork, EnterPressedBeforeTheAnswerOpensTheWholeAddress) {
  type("w example.com");
  QTest::keyClick(window->window(), Qt::Key_Return);
  ASSERT_TRUE(test::wait_for([&] { return !opened().empty(); }, 20000));
  EXPECT_EQ(opened(), "https://example.com/\n");
  launched();
  // Half-typed hosts ("e", "ex", ...) never reached the network.
  for (const std::string& host : hosts()) EXPECT_EQ(host, "example.com");
}

TEST_F(StallingNetwork, SessionRowsShowWhileTheSiteStallsAndAFailedSiteIsAskedOnce) {
  type("g test");
  ASSERT_TRUE(test::wait_for([&] { return answered("Search with Google \"test\""); }, 20000));
  EXPECT_TRUE(window->get_session_active());
  EXPECT_FALSE(window->get_searching());
  // The row shows the web glyph while it has no icon.
  ASSERT_EQ(window->get_results_model()->rows()[0].fallback_glyph, "web");
  EXPECT_EQ(window->get_results_model()->rows()[0].icon_image, nullptr);

  // A second later the site is asked, once; it never answers, and the failure is remembered.
  const IconLoader& icons = state->launcher->icons;
  auto failed = [&] {
    bool remembered = false;
    icons.failed_sites->with([&](FailedSites& sites) { remembered = sites.count("https://www.google.com") == 1; });
    return remembered;
  };
  ASSERT_TRUE(test::wait_for(failed, 20000));
  EXPECT_EQ(asked("www.google.com"), 1);

  // Further texts of the same site show at once and ask nothing more.
  for (const char* more : {"s", "t"}) {
    type(more);
    ASSERT_TRUE(test::wait_for([&] { return window->get_results_ready(); }, 20000));
  }
  EXPECT_EQ(first_title(), "Search with Google \"testst\"");
  EXPECT_FALSE(site_icon_pending(icons, "https://www.google.com"));
  QTest::keyClick(window->window(), Qt::Key_Return);
  ASSERT_TRUE(test::wait_for([&] { return !opened().empty(); }, 20000));
  EXPECT_EQ(opened(), "https://www.google.com/search?q=testst\n");
  launched();
  EXPECT_EQ(asked("www.google.com"), 1);
}

}  // namespace
}  // namespace vemra::ui

namespace vemra::ui {
namespace {

TEST_F(StallingNetwork, EnterWithoutASelectedRowSubmitsTheSessionThroughTheShell) {
  type("g moon");
  ASSERT_TRUE(test::wait_for([&] { return answered("Search with Google \"moon\""); }, 20000));
  ASSERT_TRUE(window->get_session_submit_allowed());
  window->set_selected_index(-1);
  test::settle();
  QTest::keyClick(window->window(), Qt::Key_Return);
  ASSERT_TRUE(test::wait_for([&] { return !opened().empty(); }, 20000));
  EXPECT_EQ(opened(), "https://www.google.com/search?q=moon\n");
  EXPECT_EQ(window->get_error_text(), "");
  launched();
}

}  // namespace
}  // namespace vemra::ui
