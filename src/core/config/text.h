// The old names of the text rules in utils/text.h, for the few callers not moved to it yet.
#pragma once

#include "utils/text.h"

namespace vemra::config_text {

using vemra::ascii_lower;
using vemra::contains_white_space;
using vemra::equals_ignore_ascii_case;
using vemra::trim;

}  // namespace vemra::config_text
