// The old place of utils/url/url.h, for callers not moved to it yet.
#pragma once

#include "utils/url/url.h"

namespace vemra::discovery {

using vemra::parse_url;
using vemra::parse_url_host;
using vemra::ParsedUrl;

}  // namespace vemra::discovery
