// The one HTTP client of the process and the small operations every caller goes through: fixed
// user agent and time-outs, every body bounded by an explicit byte limit or handed to a sink as
// it arrives, every failure an error value with a context phrase. Only http and https are
// spoken (or https alone), also after a redirect, and TLS certificates are always verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/json/value.h"
#include "utils/result.h"

namespace vemra::http {

inline constexpr const char* kUserAgent = "vemra/0.1";
inline constexpr long kConnectTimeoutSeconds = 2;
inline constexpr long kDefaultTimeoutSeconds = 4;
inline constexpr std::size_t kJsonBodyLimit = 8388608;  // 8 MiB
inline constexpr long kTextTimeoutSeconds = 2;

class HttpClient;  // the shared connection state; opaque

// The URL schemes a request may reach, also after a redirect.
enum class HttpSchemes : std::uint8_t { Web, HttpsOnly };  // Web: http and https

struct HttpRequest {
  // The shared connections; none: a connection of the request's own that shares nothing.
  std::shared_ptr<HttpClient> client;
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long timeout_seconds = kDefaultTimeoutSeconds;  // the whole exchange
  long connect_timeout_seconds = kConnectTimeoutSeconds;
  HttpSchemes schemes = HttpSchemes::Web;
  long max_redirects = 10;  // 0: a redirect is not followed
  bool send_user_agent = true;  // false: no User-Agent header at all
  std::optional<std::string> ca_file;  // certificates to trust instead of the system's
};

// Where a reply goes as it arrives. An error from either step ends the exchange.
struct HttpSink {
  // Once the status is known, before any body byte (also when the body is empty): the status
  // and the announced length (none when the reply states none).
  std::function<Status(long status, std::optional<std::uint64_t> length)> start;
  // Each piece of the body, in order.
  std::function<Status(std::string_view bytes)> body;
};

// Sends the request and hands the reply to the sink. The answer is the sink's own error when it
// ended the exchange, else a transport failure as curl's message (the caller adds its context).
Status http_exchange(const HttpRequest& request, const HttpSink& sink);

// Ends every exchange in progress, and fails every later one before it connects, with
// "transfer stopped: the program is ending". For the end of the program, so that a server that
// accepts and never answers cannot hold it up for the time-outs. An exchange notices within
// about a second (curl's progress calls while it waits). From any thread; never undone.
void stop_http_transfers();

// The shared client, built on first use and kept for the life of the process. A failure is
// "create HTTP client" and keeps nothing, so a later call tries again.
Result<std::shared_ptr<HttpClient>> shared_http_client();

// A GET of `url` on the shared client with its own total time-out.
Result<HttpRequest> http_get(std::string url, long timeout_seconds);

// A POST of `body` with the given content type on the shared client.
Result<HttpRequest> http_post(std::string url, long timeout_seconds, std::string content_type, std::string body);

// Sends the request and answers the body, at most `limit` bytes. `url` is for messages only.
// Fails with "request <url>" (transport), "HTTP request failed for <url> (<status>)",
// "HTTP response exceeds the <limit>-byte limit" (announced length), or "read HTTP response"
// (read failure or "input exceeds byte limit").
Result<std::string> http_send_limited(const HttpRequest& request, const std::string& url, std::size_t limit);

// GET with a 2-second time-out; the body bytes, decoding is the caller's.
Result<std::string> http_get_text_limited(const std::string& url, std::size_t limit);

// Sends the request with the 8 MiB limit and parses the body with `parse` (text -> Result<V>);
// a parse failure gets the context "decode HTTP JSON".
template <class Parse>
auto http_get_json_value(const HttpRequest& request, const std::string& url, Parse parse)
    -> decltype(parse(std::string())) {
  auto body = http_send_limited(request, url, kJsonBodyLimit);
  if (!body.ok()) return std::move(body).error();
  return parse(body.value()).context("decode HTTP JSON");
}

// Sends the request with the 8 MiB limit and parses the body as one JSON value.
Result<json::Value> http_get_json_value(const HttpRequest& request, const std::string& url);

// "404 Not Found"; "<code> <unknown status code>" for codes without a standard reason phrase.
std::string status_text(long code);

}  // namespace vemra::http
