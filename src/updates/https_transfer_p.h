// The requests of the update paths: HTTPS only (also after a redirect), certificates verified,
// a connection of their own that shares nothing with other traffic, and no user agent, so the
// service gets nothing that tells installations apart.
#pragma once

#include <optional>
#include <string>

#include "utils/http/http_client.h"

namespace vemra::updates {

// `ca_file`: certificates to trust instead of the system's (a private service or a test
// server). Redirects are followed (to HTTPS only) unless the caller turns them off.
inline http::HttpRequest update_request(std::string url, const std::optional<std::string>& ca_file) {
  http::HttpRequest request;
  request.url = std::move(url);
  request.schemes = http::HttpSchemes::HttpsOnly;
  request.send_user_agent = false;
  request.max_redirects = 5;
  request.ca_file = ca_file;
  return request;
}

}  // namespace vemra::updates
