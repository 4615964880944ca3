// A real HTTPS server on 127.0.0.1 with a certificate made for the test, and the endpoints
// that point the update service at it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "updates/update_check.h"

namespace vemra::test {

// Construct it, check usable(), add handlers through server(), then call start(). port(), base()
// and endpoints() give port 0 until start() has bound one.
class HttpsTestServer {
 public:
  HttpsTestServer() {
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout '" + (dir_ / "key.pem").string() +
                            "' -out '" + (dir_ / "cert.pem").string() + "' >/dev/null 2>&1";
    // A non-zero exit, as when openssl is not installed, leaves server_ null; server() and start()
    // must then not be called.
    made_ = std::system(cmd.c_str()) == 0;
    if (!made_) return;
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(), (dir_ / "key.pem").c_str());
    // Closes each connection after one request, so idle clients do not occupy server threads.
    server_->set_keep_alive_max_count(1);
  }
  ~HttpsTestServer() {
    if (thread_.joinable()) {
      // stop() makes the listen call return; joining first would wait for it forever.
      server_->stop();
      thread_.join();
    }
  }
  bool usable() const { return made_ && server_ && server_->is_valid(); }
  httplib::SSLServer& server() { return *server_; }
  void start() {
    // Binding happens before the thread starts, so the port is known when start() returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits about ten seconds at most.
    for (int i = 0; i < 10000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int port() const { return port_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  updates::UpdateEndpoints endpoints() const {
    return {"127.0.0.1:" + std::to_string(port_), "127.0.0.1", (dir_ / "cert.pem").string()};
  }

 private:
  TempDir dir_;
  bool made_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace vemra::test
