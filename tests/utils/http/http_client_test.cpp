#include "utils/http/http_client.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace vemra::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A proxy set in the environment must not take requests for the local servers elsewhere.
const test::ScopedEnv kNoProxy("no_proxy", "127.0.0.1");
const test::ScopedEnv kNoProxyUpper("NO_PROXY", "127.0.0.1");

// A real server on 127.0.0.1 on a free port, serving until the test ends.
template <class Server>
class Running {
 public:
  explicit Running(std::unique_ptr<Server> server) : server_(std::move(server)) {
    // The shared client keeps connections for reuse; one request per connection lets stop()
    // return at once instead of waiting out the keep-alive.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Bound already, so connections queue up; waiting for the accept loop keeps stop() simple.
    for (int i = 0; i < 10000 && !server_->is_running(); ++i) std::this_thread::sleep_for(1ms);
  }
  ~Running() {
    server_->stop();
    thread_.join();
  }
  Server& server() { return *server_; }
  int port() const { return port_; }

 private:
  std::unique_ptr<Server> server_;
  int port_ = 0;
  std::thread thread_;
};

class HttpClientTest : public testing::Test {
 protected:
  void SetUp() override {
    auto& s = *server_;
    s.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hello " + req.get_header_value("User-Agent"), "text/plain");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    s.Get("/teapot", [](const httplib::Request&, httplib::Response& res) { res.status = 299; });
    s.Get("/odd", [](const httplib::Request&, httplib::Response& res) { res.status = 599; });
    s.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 's'), "application/octet-stream");
    });
    // Chunked: no length is announced, so only counting the bytes can catch an oversized body.
    s.Get("/stream", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t n = std::stoul(req.get_param_value("n"));
      res.set_chunked_content_provider("application/octet-stream", [n](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= n) {
          sink.done();
          return true;
        }
        std::string chunk(std::min<std::size_t>(n - offset, 1000), 'c');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      // Accepts the request and sends nothing until the test is over.
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 20s, [&] { return release_; });
      res.set_content("too late", "text/plain");
    });
    s.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"items\": [1, 2]}", "application/json");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
  }

  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(running_.port()) + path;
  }

  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  httplib::Server* server_ = new httplib::Server;
  Running<httplib::Server> running_{std::unique_ptr<httplib::Server>(server_)};
};

TEST_F(HttpClientTest, SharedClientIsBuiltOnceAndSendsTheUserAgent) {
  auto a = shared_http_client();
  auto b = shared_http_client();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value(), b.value());
  auto body = http_get_text_limited(url("/ok"), 1000);
  ASSERT_TRUE(body.ok()) << body.error().chain();
  EXPECT_EQ(body.value(), "hello vemra/0.1");
}

TEST_F(HttpClientTest, StatusOutcomes) {
  struct Case {
    std::string path;
    bool ok;
    std::string expected;  // body, or the error chain
  };
  const Case cases[] = {
      {"/empty", true, ""},
      {"/teapot", true, ""},
      {"/missing", false, "HTTP request failed for " + url("/missing") + " (404 Not Found)"},
      {"/odd", false, "HTTP request failed for " + url("/odd") + " (599 <unknown status code>)"},
      {"/hop", true, "hello vemra/0.1"},
  };
  for (const Case& c : cases) {
    auto r = http_get_text_limited(url(c.path), 1000);
    ASSERT_EQ(r.ok(), c.ok) << c.path << ": " << (r.ok() ? r.value() : r.error().chain());
    EXPECT_EQ(c.ok ? r.value() : r.error().chain(), c.expected) << c.path;
  }
}

TEST_F(HttpClientTest, BodyLimitIsInclusiveAndAnOversizedBodyIsAnError) {
  struct Case {
    std::string path;
    std::size_t limit;
    std::string error;  // empty: the body of `limit` bytes or less comes back whole
  };
  const Case cases[] = {
      {"/sized?n=1048576", 1048576, ""},
      {"/sized?n=1048577", 1048576, "HTTP response exceeds the 1048576-byte limit"},
      {"/stream?n=5000", 5000, ""},
      {"/stream?n=5001", 5000, "read HTTP response: input exceeds byte limit"},
      {"/stream?n=0", 0, ""},
  };
  for (const Case& c : cases) {
    auto r = http_get_text_limited(url(c.path), c.limit);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.path << ": " << r.error().chain();
      EXPECT_EQ(r.value().size(), std::stoul(c.path.substr(c.path.find('=') + 1))) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error().chain(), c.error) << c.path;
    }
  }
}

TEST_F(HttpClientTest, SilentServerMakesATextFetchFailAfterItsTimeOut) {
  auto start = Clock::now();
  auto r = http_get_text_limited(url("/silent"), 1000);
  auto elapsed = Clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "request " + url("/silent"));
  EXPECT_GE(elapsed, 1900ms);  // the 2-second time-out, not an early failure
}

TEST_F(HttpClientTest, SilentServerMakesAJsonFetchFailAfterFourSeconds) {
  auto req = http_get(url("/silent"), kDefaultTimeoutSeconds);
  ASSERT_TRUE(req.ok());
  auto start = Clock::now();
  auto r = http_get_json_value(req.value(), url("/silent"), [](const std::string& text) -> Result<std::string> {
    return text;
  });
  ASSERT_FALSE(r.ok());
  EXPECT_GE(Clock::now() - start, 3900ms);
}

TEST_F(HttpClientTest, JsonDecodeFailureCarriesItsContext) {
  auto req = http_get(url("/ok"), kDefaultTimeoutSeconds);
  ASSERT_TRUE(req.ok());
  auto r = http_get_json_value(req.value(), url("/ok"),
                               [](const std::string&) -> Result<int> { return Error("expected value at line 1 column 1"); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), "decode HTTP JSON: expected value at line 1 column 1");
}

TEST_F(HttpClientTest, JsonBodyIsParsedAndBrokenJsonIsADecodeError) {
  auto get = http_get(url("/json"), kDefaultTimeoutSeconds);
  ASSERT_TRUE(get.ok());
  auto value = http_get_json_value(get.value(), url("/json"));
  ASSERT_TRUE(value.ok()) << value.error().chain();
  EXPECT_NE(value.value().find("items"), nullptr);
  auto good = http_post(url("/echo"), 4, "application/json", "1");
  ASSERT_TRUE(good.ok());
  // The echo answers "application/json|1", which is not JSON.
  auto r = http_get_json_value(good.value(), url("/echo"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "decode HTTP JSON");
}

TEST_F(HttpClientTest, RedirectToAFileUrlIsRefused) {
  auto r = http_get_text_limited(url("/to-file"), 1 << 20);
  ASSERT_FALSE(r.ok()) << "followed a redirect to file: and read " << r.value();
  EXPECT_EQ(r.error().message(), "request " + url("/to-file"));
}

TEST_F(HttpClientTest, OtherSchemesAreRefusedOutright) {
  test::TempDir dir;
  auto local = dir.write("secret.txt", "local file");
  for (std::string target : {"file://" + local.string(), std::string("ftp://127.0.0.1/x"),
                             std::string("gopher://127.0.0.1/")}) {
    auto r = http_get_text_limited(target, 1000);
    ASSERT_FALSE(r.ok()) << target;
    EXPECT_EQ(r.error().message(), "request " + target);
  }
}

TEST_F(HttpClientTest, PostSendsBodyAndContentType) {
  auto req = http_post(url("/echo"), 4, "application/json", "{\"q\":1}");
  ASSERT_TRUE(req.ok());
  auto r = http_send_limited(req.value(), url("/echo"), 1000);
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(r.value(), "application/json|{\"q\":1}");
}

TEST_F(HttpClientTest, ConnectionRefusedIsARequestError) {
  // A port that was free a moment ago: bind, note, close; nobody listens there now.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  close(fd);
  int port = ntohs(addr.sin_port);
  std::string target = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto r = http_get_text_limited(target, 1000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "request " + target);
}

TEST(HttpClientTls, SelfSignedCertificateIsRefused) {
  test::TempDir dir;
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                    (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl could not make a certificate";
  auto server = std::make_unique<httplib::SSLServer>((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  ASSERT_TRUE(server->is_valid());
  server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  Running<httplib::SSLServer> running(std::move(server));
  std::string target = "https://127.0.0.1:" + std::to_string(running.port()) + "/";
  // The handshake is what is refused: time-outs long enough for a busy machine's handshake.
  auto req = http_get(target, 120);
  ASSERT_TRUE(req.ok()) << req.error().chain();
  req.value().connect_timeout_seconds = 120;
  auto r = http_send_limited(req.value(), target, 1000);
  ASSERT_FALSE(r.ok()) << "accepted an unverified certificate";
  EXPECT_EQ(r.error().message(), "request " + target);
  EXPECT_NE(r.error().chain().find("certificate"), std::string::npos) << r.error().chain();
}

}  // namespace
}  // namespace vemra::http
