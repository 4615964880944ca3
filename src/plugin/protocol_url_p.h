// The check on every URL a plugin hands over (network functions, remote icons): an absolute
// http or https URL with a host, no user name or password and no white space.
#pragma once

#include <string_view>

#include "utils/result.h"

namespace vemra::plugin {

// Nothing changes: a caller that goes on uses the text as the plugin gave it.
// "invalid plugin URL" when the text does not parse as an absolute URL (the cause says why),
// "plugin URL must be an HTTP(S) URL without credentials or whitespace" when it parses but is
// not acceptable.
Status validate_plugin_url(std::string_view text);

}  // namespace vemra::plugin
