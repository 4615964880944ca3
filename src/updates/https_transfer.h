// One HTTPS exchange of the update paths on a connection of its own: certificates verified,
// HTTPS only (also after a redirect), the body handed to a sink as it arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace vemra::updates {

struct HttpsRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long connect_timeout_seconds = 10;
  long total_timeout_seconds = 60;
  // Certificates to trust instead of the system's (a private service or a test server).
  std::optional<std::string> ca_file;
  // Redirects, to HTTPS only; off where the one host that may answer is fixed.
  bool follow_redirects = true;
};

// Called once when the reply's status is known, before any body byte: the status code and the
// announced length (nothing when the reply states none). An error ends the exchange.
using ReplyStart = std::function<Status(long status, std::optional<std::uint64_t> length)>;
// Called for each piece of the body; an error ends the exchange.
using ReplyBody = std::function<Status(std::string_view bytes)>;

// The sink's own error when it ended the exchange; otherwise a transport failure is curl's
// message as the error (the caller adds its context).
Status https_exchange(const HttpsRequest& request, const ReplyStart& on_start, const ReplyBody& on_body);


}  // namespace vemra::updates
