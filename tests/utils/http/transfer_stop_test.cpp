// Stopping the transfers at the end of the program. The stop holds for the whole process and is
// never undone, so it has a test program of its own.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "utils/http/http_client.h"

namespace vemra::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kStopped = "transfer stopped: the program is ending";

// A server on 127.0.0.1 that takes connections, reads what comes and never answers.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "could not listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    for (int fd : clients_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Takes the next connection and reads until a whole request head has come: from then on the
  // client waits for an answer. The text read, or nothing when the deadline passed first.
  std::optional<std::string> wait_for_request(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    if (!ready(listener_, deadline)) return std::nullopt;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return std::nullopt;
    clients_.push_back(client);
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!ready(client, deadline)) return std::nullopt;
      char buffer[512];
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
  }

  // A connection waiting to be taken. Connects finish in the kernel, so once a client has
  // returned, any connection it made is here.
  bool has_waiting_connection() const { return ready(listener_, Clock::now()); }

 private:
  static bool ready(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) == 1;
  }

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> clients_;
};

// Time-outs far past the test's deadlines: only the stop can end these exchanges in time.
HttpRequest patient_request(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  r.timeout_seconds = 600;
  r.connect_timeout_seconds = 300;
  return r;
}

// One exchange on a thread of its own; the answer comes through the future.
struct Transfer {
  explicit Transfer(HttpRequest request) {
    thread = std::thread([this, request = std::move(request)] { answer.set_value(http_exchange(request, HttpSink{})); });
  }
  ~Transfer() { thread.join(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  std::promise<Status> answer;
  std::future<Status> done = answer.get_future();
  std::thread thread;
};

TEST(HttpTransferStop, StopEndsStalledTransfersAtOnceAndRefusesLaterOnes) {
  SilentServer server;
  SilentServer proxy;
  // The update check goes through a proxy when the environment names one; the proxy here takes
  // the tunnel request and never answers it. Plain http to 127.0.0.1 goes direct.
  const test::ScopedEnv https_proxy("https_proxy", ("http://" + proxy.address()).c_str());
  const test::ScopedEnv https_proxy_upper("HTTPS_PROXY", nullptr);
  const test::ScopedEnv http_proxy("http_proxy", nullptr);
  const test::ScopedEnv all_proxy("ALL_PROXY", nullptr);
  const test::ScopedEnv all_proxy_lower("all_proxy", nullptr);
  const test::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
  const test::ScopedEnv no_proxy_upper("NO_PROXY", "127.0.0.1");

  struct Case {
    const char* name;
    SilentServer* server;
    std::string url;
    std::string request_line;
  };
  const Case cases[] = {
      {"a reply that never comes", &server, "http://" + server.address() + "/slow", "GET /slow HTTP/1.1\r\n"},
      {"a proxy that never opens the tunnel", &proxy, "https://updates.invalid/v1/check",
       "CONNECT updates.invalid:443 HTTP/1.1\r\n"},
  };
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transfers.push_back(std::make_unique<Transfer>(patient_request(c.url)));
    auto head = c.server->wait_for_request(30s);
    ASSERT_TRUE(head) << "the request never arrived";
    EXPECT_EQ(head->rfind(c.request_line, 0), 0u) << *head;
  }
  // Both wait for their answers now; neither has one yet.
  for (const auto& t : transfers) ASSERT_EQ(t->done.wait_for(0s), std::future_status::timeout);

  const auto asked = Clock::now();
  stop_http_transfers();
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(transfers[i]->done.wait_for(60s), std::future_status::ready);
    const Status got = transfers[i]->done.get();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().chain(), kStopped);
  }
  std::cout << "[ measured ] stalled transfers ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()
            << " ms after the stop\n";

  // After the stop an exchange fails before it connects, with the caller's context on top.
  auto later = http_send_limited(patient_request("http://" + server.address() + "/later"), "/later", 100);
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().chain(), std::string("request /later: ") + kStopped);
  EXPECT_FALSE(server.has_waiting_connection());
}

}  // namespace
}  // namespace vemra::http
