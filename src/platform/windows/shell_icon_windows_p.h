// What the shell icon loader does behind a shell item's image factory, for the tests.
#pragma once

#include <optional>
#include <string_view>

#include "platform/shell_icon.h"

namespace vemra::platform {

// The file-information icon (SHGFI_PIDL) of a shell namespace item, at 32 x 32: of the ID list of
// a "shell:pidl64:" target, else of the list its name parses to; nothing when there is none.
std::optional<RgbaImage> namespace_item_file_icon(std::string_view path);

}  // namespace vemra::platform
