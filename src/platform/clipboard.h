// Putting text on the system clipboard (copy actions, the scripting interface).
#pragma once

#include <string_view>

#include "utils/result.h"

namespace vemra::platform {

// ---- platform layer -------------------------------------------------------------------------

// Puts the text on the clipboard as Unicode text. Callable from any thread: the clipboard is
// set on the user-interface thread, and a caller elsewhere waits until it is.
Status set_clipboard_text(std::string_view text);

}  // namespace vemra::platform
