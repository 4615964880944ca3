/*
 * Accepts or refuses a plugin's URL by parsing a trimmed copy and testing its parts.
 */
#include "plugin/protocol_url_p.h"

#include <string>

#include "utils/text.h"
#include "utils/url/url.h"

namespace vemra::plugin {

Status validate_plugin_url(std::string_view text) {
  const std::string trimmed = trim(text);
  const Result<ParsedUrl> url = parse_url_checked(trimmed);
  if (!url) return Error("invalid plugin URL", url.error());
  // White space is looked for in the trimmed copy, so blanks at the ends do not refuse a URL,
  // while one inside does.
  const bool acceptable = (url->scheme == "http" || url->scheme == "https") && url->has_host &&
                          !url->has_credentials && !contains_white_space(trimmed);
  if (!acceptable) return Error("plugin URL must be an HTTP(S) URL without credentials or whitespace");
  return {};
}

}  // namespace vemra::plugin
