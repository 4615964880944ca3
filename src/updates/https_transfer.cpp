/*
 * Runs one blocking libcurl transfer and feeds the reply to two callbacks. The write callback
 * reports status and length ahead of the first body piece, then passes each piece on. An error
 * from either callback is parked in the exchange record, because libcurl can carry back only a
 * code, and it wins over that code once the transfer returns.
 */
#include "updates/https_transfer.h"

#include <curl/curl.h>

#include <mutex>

namespace vemra::updates {
namespace {

// Reaches the C callback through its user pointer. The handle and both sinks are borrowed, so the
// record is usable only while https_exchange runs.
struct Exchange {
  CURL* handle = nullptr;
  const ReplyStart* on_start = nullptr;
  const ReplyBody* on_body = nullptr;
  bool started = false;
  std::optional<Error> sink_error;

  // The flag is set before the sink is called, so a sink that fails is not asked again. libcurl
  // gives -1 for an unknown length, which becomes an empty optional; 0 stays a real announced
  // length.
  Status start() {
    started = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    return (*on_start)(status, announced);
  }
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (!x->started) {
    if (Status s = x->start(); !s.ok()) {
      x->sink_error = std::move(s).error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  if (Status s = (*x->on_body)(std::string_view(data, n)); !s.ok()) {
    x->sink_error = std::move(s).error();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

struct Easy {
  CURL* h = curl_easy_init();
  ~Easy() {
    if (h != nullptr) curl_easy_cleanup(h);
  }
};

}  // namespace

Status https_exchange(const HttpsRequest& request, const ReplyStart& on_start, const ReplyBody& on_body) {
  // Global set-up runs once, even when several threads make their first exchange together.
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Easy easy;
  if (easy.h == nullptr) return Error("could not create an HTTP connection");
  CURL* h = easy.h;
  char error_text[CURL_ERROR_SIZE] = {0};
  Exchange x;
  x.handle = h;
  x.on_start = &on_start;
  x.on_body = &on_body;
  // libcurl keeps a pointer to this list instead of a copy, so it has to live until the transfer
  // is over.
  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    headers.list = curl_slist_append(headers.list, (name + ": " + value).c_str());
  }
  // No user agent header at all: the service gets nothing that tells installations apart.
  headers.list = curl_slist_append(headers.list, "User-Agent:");
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, request.total_timeout_seconds);
  // Keeps libcurl from using signals for its timeouts, which would be process-wide in a program
  // with threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets the body hold zero bytes; without it libcurl would measure the body
    // as a C string. The body is not copied, so the request must outlive the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  const CURLcode rc = curl_easy_perform(h);
  // Checked before rc, which in this case says only that writing failed.
  if (x.sink_error) return std::move(*x.sink_error);
  if (rc != CURLE_OK) {
    // libcurl does not fill the buffer for every failure, hence the general text for the code.
    std::string text = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
    return Error(text);
  }
  if (!x.started) return x.start();  // an empty body: the status still has to be judged
  return {};
}

}  // namespace vemra::updates
