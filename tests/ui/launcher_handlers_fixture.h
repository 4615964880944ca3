// The launcher window shown offscreen with every handler installed, a real query engine with a
// history file in a temporary folder, and one paged source (support/search_providers.h): root
// results of several kinds and a "b " session whose results come in pages.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/history_store.h"
#include "launcher_fixture.h"
#include "platform/linux/linux_platform.h"
#include "support/search_providers.h"
#include "support/temp_dir.h"
#include "ui/launcher/config_reload.h"
#include "ui/launcher/context_menu_p.h"
#include "ui/launcher/icon_jobs_p.h"
#include "ui/launcher/launcher_handlers.h"
#include "ui/launcher/plugin_actions_p.h"
#include "ui/launcher/search_edits.h"
#include "ui/launcher/selection_detail_p.h"
#include "ui/launcher/visible_rows_p.h"
#include "ui/launcher/window_visibility.h"

// Remote images are fetched on background workers, which live until the process ends, so the
// TLS library's per-thread state is still held at exit. (Each test program includes this once.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto\n"; }

namespace vemra::ui::test_fixture {

using test::book;
using test::fixture_result;
using test::Gate;

// A listening socket on 127.0.0.1 at a free port.
inline int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::listen(fd, 16), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// A real HTTP server on 127.0.0.1 that answers "/icon.png" with one PNG and anything else
// with 404, one request per connection.
class ImageServer {
 public:
  explicit ImageServer(std::string png) : png_(std::move(png)) {
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ImageServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const bool found = request.starts_with("GET /icon.png ");
      const std::string body = found ? png_ : "";
      const std::string reply = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::write(client, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  std::string png_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A server on 127.0.0.1 that accepts every connection, logs its request line ("CONNECT host:443
// HTTP/1.1" when used as a proxy, "GET ..." otherwise) and never answers, as a network that
// stalls does. Connections stay open until the server goes.
class StallingServer {
 public:
  StallingServer() {
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~StallingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int client : clients_) ::close(client);
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      clients_.push_back(client);
      std::string request;
      char buffer[1024];
      while (request.find("\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::lock_guard lock(mutex_);
      requests_.push_back(request.substr(0, request.find("\r\n")));
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<int> clients_;  // the serving thread's until it ends
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

inline std::string png_bytes(const QColor& color, int size = 20) {
  QImage image(size, size, QImage::Format_RGBA8888);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_offscreen_app();
    window = test::make_shown_window();
    ASSERT_TRUE(window);
    engine::HistoryStoreOptions options;
    options.path = dir / "history.json";
    options.former_path = dir / "former-history.json";
    auto opened = engine::HistoryStore::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().chain();
    history = std::move(opened).value();
    engine::QueryEngineParts parts;
    parts.plugins = std::make_unique<test::PagedBooksProvider>(source);
    parts.history = history;
    Config config = default_config();
    config.language = "en";
    state = make_window_state(config, platform::linux_desktop::make_linux_platform());
    state->launcher->engine = std::shared_ptr<engine::QueryEngine>(engine::create_query_engine({}, std::move(parts)));
    state->launcher->window = window;
    install_launcher_handlers(state);
  }
  void TearDown() override {
    source->gate.release();
    // Jobs still queued finish against the state they hold; wait for them to drain.
    EXPECT_TRUE(test::drain_jobs());
    // The history writer must be done with the temporary folder before it goes.
    if (history) history->wait_flushed();
  }

  // Types the text as an edit does and waits for its answer (with that many rows; 0: any).
  void search(const std::string& text, std::size_t expected_rows) {
    const std::uint64_t before = state->launcher->query_run.current();
    window->set_search_text(text);
    invoke_search_text_edited(window, text);
    ASSERT_TRUE(test::wait_for([&] {
      auto model = window->get_results_model();
      return state->launcher->query_run.current() > before && window->get_results_ready() && model &&
             (expected_rows == 0 ? !model->rows().empty() : model->rows().size() == expected_rows);
    })) << text << ": " << window->get_results_model()->rows().size() << " rows";
    test::settle();
  }

  std::vector<std::string> row_ids() const {
    std::vector<std::string> ids;
    for (const auto& row : window->get_results_model()->rows()) ids.push_back(row.result_id);
    return ids;
  }
  std::size_t row_of(const std::string& id) const {
    const auto ids = row_ids();
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
  }

  vemra::test::TempDir dir;
  std::shared_ptr<test::PagedBooksState> source = std::make_shared<test::PagedBooksState>();
  std::shared_ptr<engine::HistoryStore> history;
  LauncherWindowHandle window;
  SharedWindowState state;
};

}  // namespace vemra::ui::test_fixture
