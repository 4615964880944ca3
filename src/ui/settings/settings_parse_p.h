// Readers of the texts that setting changes carry: on/off words and integers, with the reasons
// the settings window shows when a text does not read.
#pragma once

#include <cstdint>
#include <string_view>

#include "utils/result.h"

namespace vemra::ui::settings {

// "true" or "false".
Result<bool> parse_toggle_value(std::string_view text);

// Decimal digits after an optional sign ("+" only for the unsigned form).
Result<std::uint32_t> parse_u32(std::string_view text);
Result<std::int32_t> parse_i32(std::string_view text);

// The same with the setting's key in the reason.
Result<std::uint32_t> parse_setting_u32(std::string_view text, std::string_view key);
Result<std::int32_t> parse_setting_i32(std::string_view text, std::string_view key);

}  // namespace vemra::ui::settings
