/*
 * Runs HTTP exchanges through curl and streams each reply into a sink, with connections, DNS
 * results and TLS sessions shared across threads by one client. A request is built first and sent
 * later: http_exchange sets up a fresh easy handle, curl calls back with body pieces, and an
 * Exchange on the stack links those callbacks to the sink and keeps any error they meet.
 * http_send_limited is a sink that gathers a bounded string, and the text and JSON helpers build
 * on it. A process-wide stop flag is checked before an exchange starts and again from curl's
 * progress callback.
 */
#include "utils/http/http_client.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

#include "utils/errors.h"
#include "utils/http/curl_api.h"
#include "utils/json/leaf.h"

namespace vemra::http {

// Owns curl's share handle and the mutexes that protect it. curl is given `this` as callback data,
// so the object must keep its address; deleting the copy operations also rules out moves.
class HttpClient {
 public:
  explicit HttpClient(const CurlApi& curl) : curl_(curl) {}
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  // Requests hold the client by shared_ptr, so the share outlives the easy handles using it. The
  // mutexes are still alive here, as members are destroyed after this body.
  ~HttpClient() {
    if (share_ != nullptr) curl_.share_cleanup(share_);
  }

  // Separate from the constructor so that failure can be returned as a value. Call it once, before
  // share() is used; if it fails halfway, the destructor still releases the share.
  Status init() {
    share_ = curl_.share_init();
    if (share_ == nullptr) return Error("could not create the connection cache");
    // Requests run on many threads at once; the shared caches need locks of their own.
    curl_.share_setopt(share_, CURLSHOPT_LOCKFUNC, &HttpClient::lock);
    curl_.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpClient::unlock);
    curl_.share_setopt(share_, CURLSHOPT_USERDATA, this);
    // Sharing is switched on only after the lock callbacks and their data are set, so no cache is
    // ever shared without its lock.
    for (curl_lock_data d : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      CURLSHcode rc = curl_.share_setopt(share_, CURLSHOPT_SHARE, d);
      if (rc != CURLSHE_OK) return Error(curl_.share_strerror(rc));
    }
    return {};
  }

  CURLSH* share() const { return share_; }

 private:
  // The access kind is ignored: a reader takes the same exclusive lock as a writer, because the
  // unlock callback is not told which it was.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<HttpClient*>(self)->mutex_for(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<HttpClient*>(self)->mutex_for(data).unlock(); }
  std::mutex& mutex_for(curl_lock_data data) {
    // Gives kinds 0 to 7 a mutex each, so work on one cache does not block another. The remainder
    // only keeps the index in range: a kind of 9 would use slot 1.
    return mutexes_[static_cast<std::size_t>(data) % kLocks];
  }

  static constexpr std::size_t kLocks = 8;
  const CurlApi& curl_;
  CURLSH* share_ = nullptr;
  std::mutex mutexes_[kLocks];
};

namespace {

constexpr const char* kStoppedMessage = "transfer stopped: the program is ending";
// Relaxed access is enough, since the flag publishes no other data; a reader needs only to see it
// turn true eventually.
std::atomic<bool> g_stopping{false};

std::mutex g_client_mutex;
std::shared_ptr<HttpClient> g_client;  // guarded by g_client_mutex

// The client becomes visible to others only after init() succeeds; on failure the local shared_ptr
// drops it.
Result<std::shared_ptr<HttpClient>> build_client() {
  VEMRA_TRY_ASSIGN(const CurlApi* curl, curl_api());
  auto client = std::make_shared<HttpClient>(*curl);
  VEMRA_TRY(client->init());
  return client;
}

// One exchange as the write callback sees it.
struct Exchange {
  // These three pointers are borrowed from http_exchange, which outlasts the transfer, so nothing
  // here is freed.
  const CurlApi* curl = nullptr;
  CURL* easy = nullptr;
  const HttpSink* sink = nullptr;
  bool started = false;
  bool stopped = false;
  std::optional<Error> sink_error;

  // Called from the first body callback, or after the transfer when no body came. The flag is set
  // before the sink runs, so the sink sees one start even if it fails.
  Status start() {
    started = true;
    long status = 0;
    curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // curl reports an unknown length as -1, which becomes "none"; a stated length of 0 stays 0.
    // getinfo is variadic and writes through the pointer, so the variable types must match what
    // each option expects.
    curl_off_t length = -1;
    curl->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    return sink->start ? sink->start(status, announced) : Status();
  }
};

// Runs inside curl's C code, which can carry only a number back. A sink's error is therefore
// parked in sink_error for http_exchange, and the return value merely ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (!x->started) {
    if (Status s = x->start(); !s.ok()) {
      x->sink_error = std::move(s).error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  if (x->sink->body) {
    if (Status s = x->sink->body(std::string_view(data, n)); !s.ok()) {
      x->sink_error = std::move(s).error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // Any other count would make curl treat the write as failed, so the full size is returned even
  // when the sink has no body function.
  return n;
}

// Called by curl while the exchange runs: often while bytes flow, about once a second while it
// waits for a connection or a reply. Non-zero aborts the exchange.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  if (!g_stopping.load(std::memory_order_relaxed)) return 0;
  // Records why the transfer ended, so http_exchange can report the stop message instead of curl's
  // general abort text.
  static_cast<Exchange*>(user)->stopped = true;
  return 1;
}

// Releases the easy handle and its header list on every return path of http_exchange. The handle
// may be null after construction, so the caller must check it.
struct EasyHandle {
  explicit EasyHandle(const CurlApi& c) : curl(c), h(c.easy_init()) {}
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  ~EasyHandle() {
    if (headers != nullptr) curl.slist_free_all(headers);
    if (h != nullptr) curl.easy_cleanup(h);
  }
  const CurlApi& curl;
  CURL* h;
  curl_slist* headers = nullptr;
};

}  // namespace

void stop_http_transfers() { g_stopping.store(true, std::memory_order_relaxed); }

Result<std::shared_ptr<HttpClient>> shared_http_client() {
  // Held through the whole build, so concurrent first callers wait and then get the same client
  // instead of making several.
  std::lock_guard lock(g_client_mutex);
  if (g_client) return g_client;
  auto built = build_client();
  if (!built.ok()) return std::move(built).error().context("create HTTP client");
  g_client = std::move(built).value();
  return g_client;
}

// Only prepares the request; nothing is sent until http_exchange. It can fail because the shared
// client may have to be built here.
Result<HttpRequest> http_get(std::string url, long timeout_seconds) {
  VEMRA_TRY_ASSIGN(auto client, shared_http_client());
  HttpRequest r;
  r.client = std::move(client);
  r.url = std::move(url);
  r.timeout_seconds = timeout_seconds;
  return r;
}

Result<HttpRequest> http_post(std::string url, long timeout_seconds, std::string content_type, std::string body) {
  // Starts from a GET to get the client, URL and time-out in place, then changes only what a POST
  // needs.
  VEMRA_TRY_ASSIGN(HttpRequest r, http_get(std::move(url), timeout_seconds));
  r.method = "POST";
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

// Setup order matters in a few places, noted below; the outcome is then judged from the sink's
// error, the stop flag and curl's code, in that order.
Status http_exchange(const HttpRequest& request, const HttpSink& sink) {
  if (g_stopping.load(std::memory_order_relaxed)) return Error(kStoppedMessage);
  VEMRA_TRY_ASSIGN(const CurlApi* loaded, curl_api());
  const CurlApi& curl = *loaded;
  EasyHandle easy(curl);
  if (easy.h == nullptr) return Error("could not create a request");
  CURL* h = easy.h;
  char error_text[CURL_ERROR_SIZE] = {};
  Exchange x;
  x.curl = &curl;
  x.easy = h;
  x.sink = &sink;

  if (request.client) curl.easy_setopt(h, CURLOPT_SHARE, request.client->share());
  curl.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  for (const auto& [name, value] : request.headers) {
    // Appending to a null list starts one, and curl copies the text, so the temporary string may
    // go. The pair "Accept" and "text/plain" becomes "Accept: text/plain".
    easy.headers = curl.slist_append(easy.headers, (name + ": " + value).c_str());
  }
  if (request.send_user_agent) {
    curl.easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  } else {
    // An empty header removes it: the server learns nothing that tells installations apart.
    easy.headers = curl.slist_append(easy.headers, "User-Agent:");
  }
  // curl keeps this pointer without copying the list, so the list must be complete here and live
  // until the transfer ends; EasyHandle sees to that.
  if (easy.headers != nullptr) curl.easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
  curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  curl.easy_setopt(h, CURLOPT_TIMEOUT, request.timeout_seconds);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs must not rely on signals in threads
  // Only the web: a URL, or a redirect, to file:, ftp: or any other scheme is refused.
  const char* schemes = request.schemes == HttpSchemes::HttpsOnly ? "https" : "http,https";
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, schemes);
  curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  // With 0 a 3xx reply reaches the sink as an ordinary status. With 10, an eleventh redirect makes
  // curl fail the exchange.
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
  curl.easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl match the certificate's name against the host; peer verification alone
  // checks only the chain.
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl.easy_setopt(h, CURLOPT_CAINFO, request.ca_file->c_str());
  // The buffer starts zeroed, so an empty first byte after the transfer means curl wrote no
  // detail.
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &x);
  // Progress calls are off by default; without this line on_progress would never run and a stop
  // could not interrupt a waiting transfer.
  curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl.easy_setopt(h, CURLOPT_XFERINFODATA, &x);
  if (request.method == "POST") {
    // The explicit size lets a body hold zero bytes and lets an empty one be sent as length 0.
    // curl does not copy the body, so the request must stay unchanged until the transfer ends.
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method != "GET") {
    // Replaces only the method word. With a body, as for a PUT, the POST fields below make curl
    // send it while the request line still says PUT.
    curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
  }

  const CURLcode rc = curl.easy_perform(h);
  // Checked before curl's code, which would report a sink's refusal only as a write error and lose
  // the real cause.
  if (x.sink_error) return std::move(*x.sink_error);
  if (x.stopped) return Error(kStoppedMessage);
  if (rc != CURLE_OK) return Error(error_text[0] != '\0' ? std::string(error_text) : std::string(curl.easy_strerror(rc)));
  if (!x.started) return x.start();  // an empty body: the status still has to be judged
  return {};
}

// The two flags sort failures: `refused` marks an error made by the sink below, `started` tells
// whether the reply had begun.
Result<std::string> http_send_limited(const HttpRequest& request, const std::string& url, std::size_t limit) {
  std::string body;
  bool started = false;
  bool refused = false;  // the error is the sink's own, with its own context
  HttpSink sink;
  sink.start = [&](long status, std::optional<std::uint64_t> length) -> Status {
    started = true;
    // Set before the checks and cleared once they pass, so both error returns below are marked
    // without repeating it.
    refused = true;
    // The body of a failed request is of no use.
    if (status < 200 || status > 299) return Error("HTTP request failed for " + url + " (" + status_text(status) + ")");
    // Refuses an oversized reply before any body is gathered. With a limit of 100, an announced
    // 101 fails and 100 passes; a reply that states no length is bounded by the body step alone.
    if (length && *length > limit) return Error("HTTP response exceeds the " + std::to_string(limit) + "-byte limit");
    refused = false;
    return {};
  };
  // With a limit of 10 and 8 bytes held, a piece of 2 is added, while a piece of 3 is refused
  // whole.
  sink.body = [&](std::string_view bytes) -> Status {
    // One byte past the limit tells an oversized body from one of exactly the limit.
    if (body.size() + bytes.size() > limit) {
      refused = true;
      return errors::input_exceeds_byte_limit().context("read HTTP response");
    }
    body.append(bytes);
    return {};
  };
  Status sent = http_exchange(request, sink);
  if (!sent.ok()) {
    if (refused) return std::move(sent).error();
    // Once the body flows, a failure is one of reading the response, not of the request.
    return std::move(sent).error().context(started ? "read HTTP response" : "request " + url);
  }
  return body;
}

Result<std::string> http_get_text_limited(const std::string& url, std::size_t limit) {
  // The request gets its own copy of the URL; the caller's string remains for error messages.
  VEMRA_TRY_ASSIGN(HttpRequest r, http_get(url, kTextTimeoutSeconds));
  return http_send_limited(r, url, limit);
}

Result<json::Value> http_get_json_value(const HttpRequest& request, const std::string& url) {
  // The lambda selects the template overload in the header, which applies the byte limit and adds
  // the decoding context.
  return http_get_json_value(request, url, [](const std::string& body) { return json::parse_bytes(body); });
}

std::string status_text(long code) {
  const char* reason = nullptr;
  switch (code) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 102: reason = "Processing"; break;
    case 103: reason = "Early Hints"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 203: reason = "Non Authoritative Information"; break;
    case 204: reason = "No Content"; break;
    case 205: reason = "Reset Content"; break;
    case 206: reason = "Partial Content"; break;
    case 207: reason = "Multi-Status"; break;
    case 208: reason = "Already Reported"; break;
    case 226: reason = "IM Used"; break;
    case 300: reason = "Multiple Choices"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 305: reason = "Use Proxy"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 402: reason = "Payment Required"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 407: reason = "Proxy Authentication Required"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 411: reason = "Length Required"; break;
    case 412: reason = "Precondition Failed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 417: reason = "Expectation Failed"; break;
    case 418: reason = "I'm a teapot"; break;
    case 421: reason = "Misdirected Request"; break;
    case 422: reason = "Unprocessable Entity"; break;
    case 423: reason = "Locked"; break;
    case 424: reason = "Failed Dependency"; break;
    case 426: reason = "Upgrade Required"; break;
    case 428: reason = "Precondition Required"; break;
    case 429: reason = "Too Many Requests"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 451: reason = "Unavailable For Legal Reasons"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    case 506: reason = "Variant Also Negotiates"; break;
    case 507: reason = "Insufficient Storage"; break;
    case 508: reason = "Loop Detected"; break;
    case 510: reason = "Not Extended"; break;
    case 511: reason = "Network Authentication Required"; break;
    default: break;
  }
  // A code outside the table still gives a usable message: 299 becomes "299 <unknown status
  // code>".
  return std::to_string(code) + " " + (reason != nullptr ? reason : "<unknown status code>");
}

}  // namespace vemra::http
